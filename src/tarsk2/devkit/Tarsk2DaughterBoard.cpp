/*
 * Brings the board up and then runs its supply rails and current measurements. The constructor
 * builds the chip module and the I2C devices, routes their replies and only then powers up, so
 * that replies find a queue once the stream starts. Afterwards the setters write the DAC, while a
 * measure call merely requests a sample; the reply travels through the stream's dispatcher into a
 * converter's queue until readPower decodes it. The rail table and railVolts tie these paths
 * together through the channel number.
 */
#include "tarsk2/devkit/Tarsk2DaughterBoard.h"

#include <utility>

#include "motherboard/detail/MotherBoardImpl.h"

template class motherBoard::MotherBoard<tarsk2::Tarsk2DaughterBoard>;

namespace tarsk2 {

namespace {

using chipkit::settle;
using plexa::adc::ads1119::ChannelPair;
using plexa::modules::events::CurrentMeasurement;
using plexa::modules::events::Measurement;
using plexa::modules::events::PowerMeasurement;

// The power control word of the chip's module while the rails come up, and
// its value once they are up.
constexpr std::uint16_t PowerControlRegister = 1;
constexpr std::uint16_t PowerControlRailsOff = 16;
// Keeps the bit of 16 set and adds the four bits below it.
constexpr std::uint16_t PowerControlOn = 31;

// Must stay equal to the channel of rails::Logic, since calculateCurrentConsumption knows a rail
// only by its number.
constexpr int LogicRail = 2;

}  // namespace

// One rail: its DAC channel (also its index and measurement channel), and the
// converter and single-ended input that measure its current.
struct Tarsk2DaughterBoard::Rail {
  chipkit::SupplyRail supply;
  bool onIoAdc;
  int adcInput;
};

namespace rails {
// For each rail the channel must equal adcInput, plus 1 on the core converter, because
// decodeAdcData rebuilds it that way: PixelAnalog has input 3 and channel 4. The channel also
// indexes the five entries of railVolts.
constexpr Tarsk2DaughterBoard::Rail Io{{"VddIo", 0, 2.6, 0.000214}, true, 0};
constexpr Tarsk2DaughterBoard::Rail Ram{{"VddRam", 1, 1.3, 0.000222}, false, 0};
constexpr Tarsk2DaughterBoard::Rail Logic{{"VddLogic", 2, 1.3, 0.000222}, false, 1};
constexpr Tarsk2DaughterBoard::Rail PixelDigital{{"VddPixelDigital", 3, 1.3, 0.000222}, false, 2};
constexpr Tarsk2DaughterBoard::Rail PixelAnalog{{"VddPixelAnalog", 4, 1.3, 0.000222}, false, 3};
}  // namespace rails

Tarsk2DaughterBoard::Tarsk2DaughterBoard(std::uint8_t index, chipkit::Fx3Stream& stream)
    : stream(stream),
      index(index),
      model(makeChipModule()),
      i2cMaster(I2cMasterModuleId, stream.outgoingQueue()),
      dac(DacI2cAddress, i2cMaster),
      ioAdc(IoAdcI2cAddress, i2cMaster),
      coreAdc(CoreAdcI2cAddress, i2cMaster) {
  installRoutes();
  stream.powerUp([this] { powerUp(); });
}

Tarsk2DaughterBoard::~Tarsk2DaughterBoard() { stream.stop(); }

std::unique_ptr<PlexaModule> Tarsk2DaughterBoard::makeChipModule() {
  // The model is not built yet when this lambda is made, and assertAlive uses it, so the check
  // must not run before the model's construction has finished.
  auto module =
      std::make_unique<PlexaModule>(ChipModuleId, stream.outgoingQueue(), [this] { assertAlive(); });
  // A non-owning pointer; ownership goes to the model with the return value. chipModule is
  // declared before model, so its null initialiser has already run; declared after it, the pointer
  // stored here would be overwritten.
  chipModule = module.get();
  return module;
}

void Tarsk2DaughterBoard::installRoutes() {
  auto dispatcher = stream.readerWriter().getPacketDispatcher();
  // Replies are sorted twice: by module id here, then by I2C address in the master's own
  // dispatcher.
  dispatcher->setDispatchEntryRaw(I2cMasterModuleId, [this](std::unique_ptr<plexa::PacketBuffer> packet) {
    i2cMaster.linkDispatcher.dispatch(std::move(packet));
  });
  const auto toQueue = [](plexa::PacketQueue& queue) {
    return [&queue](std::unique_ptr<plexa::PacketBuffer> packet) { queue.enqueue(std::move(packet)); };
  };
  i2cMaster.linkDispatcher.setDispatchEntry(DacI2cAddress, toQueue(dac.getReplyQueue()));
  i2cMaster.linkDispatcher.setDispatchEntry(IoAdcI2cAddress, toQueue(ioAdc.getReplyQueue()));
  i2cMaster.linkDispatcher.setDispatchEntry(CoreAdcI2cAddress, toQueue(coreAdc.getReplyQueue()));
  stream.routeChipModule(ChipModuleId, *chipModule);
}

void Tarsk2DaughterBoard::powerUp() {
  dac.setInternalReferenceEnable(true);
  stream.start();
  chipModule->writeConfig(PowerControlRegister, PowerControlRailsOff);
  settle();
  // The I/O rail comes up at 2.5 V by itself; only its value is kept.
  setRail(rails::Ram, 1.2);
  setRail(rails::Logic, 1.293);
  setRail(rails::PixelDigital, 1.1);
  setRail(rails::PixelAnalog, 0.85);
  settle();
  // The word changes only after the four rails were written and given time to settle; the
  // interface clock and then the reset follow.
  chipModule->writeConfig(PowerControlRegister, PowerControlOn);
  settle();
  chipModule->setInOutInterfaceClk(true);
  settle();
  chipModule->resetAll();
  settle();
}

void Tarsk2DaughterBoard::assertAlive() const {
  stream.assertAlive();
  model.assertRunning();
}

ruvex::BoxedPtr Tarsk2DaughterBoard::getModelSinkNode() { return model.getSinkNode().getInput(); }

void Tarsk2DaughterBoard::setRail(const Rail& rail, double volts) {
  // A code outside the DAC's 12 bits is refused before anything is written.
  const std::uint16_t code = chipkit::railCode(rail.supply, volts);
  assertAlive();
  dac.writeSingleChannelAndUpdate(rail.supply.channel, code);
  // Recorded after the write, so a refused voltage or a dead board leaves the old value. It is the
  // requested voltage, not a measured one.
  railVolts[rail.supply.channel] = volts;
}

void Tarsk2DaughterBoard::setVddIo(double volts) { setRail(rails::Io, volts); }
void Tarsk2DaughterBoard::setVddRam(double volts) { setRail(rails::Ram, volts); }
void Tarsk2DaughterBoard::setVddLogic(double volts) { setRail(rails::Logic, volts); }
void Tarsk2DaughterBoard::setVddPixelDigital(double volts) { setRail(rails::PixelDigital, volts); }
void Tarsk2DaughterBoard::setVddPixelAnalog(double volts) { setRail(rails::PixelAnalog, volts); }

void Tarsk2DaughterBoard::initAdc() {
  assertAlive();
  const plexa::adc::ads1119::Configuration continuous{true, true, 3, false, 0};
  for (auto* adc : {&ioAdc, &coreAdc}) {
    adc->configure(continuous);
    adc->startConversion();
  }
}

plexa::adc::ads1119::Ads1119& Tarsk2DaughterBoard::adcOf(const Rail& rail) {
  return rail.onIoAdc ? ioAdc : coreAdc;
}

// Returns without waiting for the sample. Replies carry their input number, so several rails can
// be requested before one readPower.
void Tarsk2DaughterBoard::measure(const Rail& rail) {
  assertAlive();
  measurePower(adcOf(rail), rail.adcInput);
}

void Tarsk2DaughterBoard::measureIoPower() { measure(rails::Io); }
void Tarsk2DaughterBoard::measureRamPower() { measure(rails::Ram); }
void Tarsk2DaughterBoard::measureLogicPower() { measure(rails::Logic); }
void Tarsk2DaughterBoard::measurePixelDigitalPower() { measure(rails::PixelDigital); }
void Tarsk2DaughterBoard::measurePixelAnalogPower() { measure(rails::PixelAnalog); }

std::vector<Measurement> Tarsk2DaughterBoard::readPower() {
  std::vector<Measurement> measurements;
  decodeAdcData(0, ioAdc.read(), measurements);
  decodeAdcData(1, coreAdc.read(), measurements);
  // What came before the board went is still returned; the call after raises.
  if (measurements.empty()) assertAlive();
  return measurements;
}

void Tarsk2DaughterBoard::decodeAdcData(std::uint8_t converter,
                                        const std::vector<plexa::adc::ads1119::OutputEvent>& samples,
                                        std::vector<Measurement>& out) const {
  for (const auto& reply : samples) {
    const auto* sample = std::get_if<plexa::adc::ads1119::Sample>(&reply);
    if (sample == nullptr) continue;
    // Input 2 of the core converter, for example, gives 2 + 1 = 3, the digital pixel rail.
    const int channel = sample->address.p + converter;
    if (channel < 0 || channel >= static_cast<int>(railVolts.size())) continue;
    const double current = calculateCurrentConsumption(sample->value, channel);
    const auto railChannel = static_cast<std::uint8_t>(channel);
    out.emplace_back(CurrentMeasurement{railChannel, current});
    // Uses the voltage set at decoding time, so a sample requested before a setter call but read
    // after it is multiplied by the new voltage.
    out.emplace_back(PowerMeasurement{railChannel, current * railVolts[railChannel]});
  }
}

double calculateCurrentConsumption(std::uint16_t sample, int channel) {
  // A sample of 26000 gives about 2.6184 - 2.5 = 0.1184, hence 0.0001184, or 0.01184 on the logic
  // rail. Samples up to 24824 come out negative and are not clamped.
  const double current = (sample * 3.3 / 32768 - 2.5) / 1000;
  return channel == LogicRail ? current / 0.01 : current;
}

void measurePower(plexa::adc::ads1119::Ads1119& adc, int input) {
  // The input is selected before the read is issued, because four rails share the core converter.
  adc.setChannelConfiguration(ChannelPair{input, 1, true, false});
  adc.issueReadData();
}

}  // namespace tarsk2
