/*
 * Checks neuron addresses, sends rates to the board and keeps a host copy from which the getters
 * answer. Rates are sent as float but kept as double, so a getter returns the value given, not the
 * rounded one. Starting, stopping and choosing the chip are single register writes, independent of
 * the rates.
 */
#include "helvo1/Helvo1PoissonGen.h"

#include <stdexcept>
#include <string>

#include "helvo1/GeneratorDevice.h"
#include "helvo1/PrintLine.h"
#include "vessa/Logger.h"

namespace helvo1 {

namespace {

constexpr std::int8_t poissonModule = 18;
constexpr std::uint8_t runParameter = 0;
constexpr std::uint8_t chipParameter = 3;

void checkAddress(std::uint64_t neuronAddress) {
  // Address 1023 is the last one accepted; this also makes the later cast to 16 bits lossless.
  if (neuronAddress >= Helvo1PoissonGen::rateCount) {
    throw std::invalid_argument("neuronId cannot be larger than1023");
  }
}

}  // namespace

Helvo1PoissonGen::Helvo1PoissonGen(DeviceInterface& device)
    : device(detail::helvo1Board(device, "Helvo1PoissonGen")) {}

Helvo1PoissonGen::~Helvo1PoissonGen() {
  // A failed stop is logged here, because an exception leaving the destructor would end the
  // program.
  try {
    if (running) stop();
  } catch (const std::exception& error) {
    static constinit const vessa::Logger logger{"helvo1::Helvo1PoissonGen"};
    logger.error(std::string("Stopping the Poisson generator failed: ") + error.what());
  }
}

void Helvo1PoissonGen::writePoissonRateHz(std::uint64_t neuronAddress, double rateHz) {
  checkAddress(neuronAddress);
  // Sent before the copy changes, so a throw leaves the old rate in place.
  device->writePoissonSpikeRate(static_cast<std::uint16_t>(neuronAddress), static_cast<float>(rateHz));
  // A rate vector replaced by a shorter one grows back to a rate per address.
  if (rates.size() < rateCount) rates.resize(rateCount, 0.0);
  rates[neuronAddress] = rateHz;
}

void Helvo1PoissonGen::writePoissonRatesHz(std::vector<double>& newRates) {
  // Exactly one rate per address is required, and a wrong length is refused before anything is
  // sent.
  if (newRates.size() != rateCount) throw std::invalid_argument("Rate vector should be 1024");
  if (rates.size() < rateCount) rates.resize(rateCount, 0.0);
  for (std::size_t address = 0; address < rateCount; ++address) {
    rates[address] = newRates[address];
    device->writePoissonSpikeRate(static_cast<std::uint16_t>(address), static_cast<float>(newRates[address]));
  }
}

double Helvo1PoissonGen::getPoissonRateHz(std::uint64_t neuronAddress) const {
  checkAddress(neuronAddress);
  // A rate vector replaced by a shorter one holds no rate for the addresses past it.
  return neuronAddress < rates.size() ? rates[neuronAddress] : 0.0;
}

void Helvo1PoissonGen::start() {
  if (running) {
    detail::printLine("PoissonGen already on!");
    return;
  }
  // The flag follows the write, so after a throw start can be called again.
  device->configSet(poissonModule, runParameter, 1);
  running = true;
}

void Helvo1PoissonGen::stop() {
  if (!running) {
    detail::printLine("PoissonGen already off!");
    return;
  }
  device->configSet(poissonModule, runParameter, 0);
  running = false;
}

void Helvo1PoissonGen::setChipId(std::uint8_t chipId) {
  // No host copy is kept, so each call writes the register, even for the same chip.
  device->configSet(poissonModule, chipParameter, chipId);
}

}  // namespace helvo1
