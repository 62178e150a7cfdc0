#include "tarsk2b/testboard/Tarsk2bTestboard.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <ctime>
#include <memory>
#include <stdexcept>
#include <string>

#include "usb/Enumerator.h"
#include "usb/LibUSBDevice.h"

namespace tarsk2bTestboard {

// One supply rail: a DAC channel whose code falls as the voltage rises.
struct SupplyRail {
  const char* name;
  std::uint8_t channel;
  double topVolts;
  double voltsPerCode;
};

namespace {

using Rail = SupplyRail;

constexpr std::uint16_t MaxDacCode = 4095;

// The power control word of module 2 while the rails come up, and its value
// once they are up.
constexpr std::uint16_t PowerControlRegister = 1;
constexpr std::uint16_t PowerControlRailsOff = 16;
constexpr std::uint16_t PowerControlOn = 31;

// Each step of the power-up needs the previous one to have settled on the
// board; the firmware reports nothing, so the host waits.
void settle() {
  timespec wait{0, 100'000'000};
  while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
  }
}

}  // namespace

namespace rails {
constexpr Rail Io{"VddIo", 0, 2.6, 0.000214};
constexpr Rail Ram{"VddRam", 1, 1.3, 0.000222};
constexpr Rail Logic{"VddLogic", 2, 1.3, 0.000222};
constexpr Rail PixelDigital{"VddPixelDigital", 3, 1.3, 0.000222};
constexpr Rail PixelAnalog{"VddPixelAnalog", 4, 1.3, 0.000222};
}  // namespace rails

Tarsk2bTestboard::Tarsk2bTestboard(const device::DeviceInfo& info)
    : info(info),
      kordel(std::make_unique<usb::LibUSBDevice>(static_cast<unsigned short>(info.usb_bus_number),
                                                 static_cast<unsigned short>(info.usb_device_address))),
      endpoint(kordel),
      readerWriter(endpoint, plexa.outgoingQueue, plexa.incomingQueue),
      chipModule(plexa.outgoingQueue),
      model(chipModule),
      i2cMaster(I2cMasterModuleId, plexa.outgoingQueue),
      dac(DacI2cAddress, i2cMaster),
      stopWatch(plexa.outgoingQueue) {
  chipModule.setLinkCheck([this] { assertStreamAlive(); });
  installRoutes();
  try {
    powerUp();
  } catch (...) {
    // The reader/writer runs by now and hands packets to the members that
    // are about to go.
    stopStream();
    throw;
  }
}

Tarsk2bTestboard::~Tarsk2bTestboard() { stopStream(); }

void Tarsk2bTestboard::stopStream() noexcept {
  endpoint.stopTransfers();
  readerWriter.stop();
}

void Tarsk2bTestboard::installRoutes() {
  auto dispatcher = readerWriter.getPacketDispatcher();
  dispatcher->setDispatchEntryRaw(I2cMasterModuleId, [this](std::unique_ptr<plexa::PacketBuffer> packet) {
    i2cMaster.linkDispatcher.dispatch(std::move(packet));
  });
  i2cMaster.linkDispatcher.setDispatchEntry(DacI2cAddress,
                                            [this](std::unique_ptr<plexa::PacketBuffer> packet) {
                                              dac.getReplyQueue().enqueue(std::move(packet));
                                            });
  const auto toChipModule = [this](std::unique_ptr<plexa::PacketBuffer> packet) {
    chipModule.getIncomingQueue().enqueue(std::move(packet));
  };
  dispatcher->setDispatchEntryEv32(PlexaModule::ModuleId, toChipModule);
  dispatcher->setDispatchEntryRaw(PlexaModule::ModuleId, toChipModule);
}

void Tarsk2bTestboard::powerUp() {
  dac.setInternalReferenceEnable(true);
  readerWriter.start();
  chipModule.writeConfig(PowerControlRegister, PowerControlRailsOff);
  settle();
  setRail(rails::Io, 2.5);
  for (const Rail& rail : {rails::Ram, rails::Logic, rails::PixelDigital, rails::PixelAnalog}) {
    setRail(rail, 1.2);
  }
  settle();
  chipModule.writeConfig(PowerControlRegister, PowerControlOn);
  settle();
  chipModule.setInOutInterfaceClk(true);
  settle();
  chipModule.resetAll();
  settle();
}

void Tarsk2bTestboard::assertStreamAlive() const {
  const std::string failure = readerWriter.getFailure();
  if (!failure.empty()) {
    throw std::runtime_error("Board " + info.getDescription() + " stopped: " + failure);
  }
}

ruvex::BoxedPtr Tarsk2bTestboard::getModelSinkNode() { return model.getSinkNode().getInput(); }

void Tarsk2bTestboard::startReaderWriter() { readerWriter.start(); }

void Tarsk2bTestboard::stopReaderWriter() { readerWriter.stop(); }

void Tarsk2bTestboard::readWrite() { readerWriter.singleShotReadWrite(); }

void Tarsk2bTestboard::setRail(const SupplyRail& rail, double volts) {
  const double code = std::ceil((rail.topVolts - volts) / rail.voltsPerCode);
  // The DAC takes 12-bit codes; a code outside them would drive another value
  // than the one asked for.
  if (!(code > -1 && code <= MaxDacCode)) {
    const double lowest = rail.topVolts - MaxDacCode * rail.voltsPerCode;
    throw std::invalid_argument(std::string(rail.name) + " must be in [" + std::to_string(lowest) + "," +
                                std::to_string(rail.topVolts) + "] V. Actual: " + std::to_string(volts));
  }
  assertStreamAlive();
  dac.writeSingleChannelAndUpdate(rail.channel, static_cast<std::uint16_t>(std::max(0.0, code)));
}

void Tarsk2bTestboard::setVddIo(double volts) { setRail(rails::Io, volts); }
void Tarsk2bTestboard::setVddRam(double volts) { setRail(rails::Ram, volts); }
void Tarsk2bTestboard::setVddLogic(double volts) { setRail(rails::Logic, volts); }
void Tarsk2bTestboard::setVddPixelDigital(double volts) { setRail(rails::PixelDigital, volts); }
void Tarsk2bTestboard::setVddPixelAnalog(double volts) { setRail(rails::PixelAnalog, volts); }

std::vector<device::DeviceInfo> Tarsk2bTestboardDiscoverer::getDevices() const {
  const auto attached = usb::getDevicesWithVidPid(usb::VendorId{Tarsk2bTestboard::Vendor},
                                                  usb::ProductId{Tarsk2bTestboard::Product});
  std::vector<device::DeviceInfo> found;
  for (const auto& candidate : attached) {
    const auto bus = static_cast<unsigned short>(candidate.usb_bus_number);
    const auto address = static_cast<unsigned short>(candidate.usb_device_address);
    if (!usb::IsLibUsbDeviceReadyToClaim(bus, address)) continue;
    kordel::KordelDevice probe(std::make_unique<usb::LibUSBDevice>(bus, address));
    if (probe.getDaughterBoardChipSetId() != Tarsk2bTestboard::ChipSetId) continue;
    device::DeviceInfo listed = candidate;
    listed.device_type_name = TARSK2B_TESTBOARD_NAME;
    listed.daughter_board_num = 1;
    found.push_back(std::move(listed));
  }
  return found;
}

}  // namespace tarsk2bTestboard
