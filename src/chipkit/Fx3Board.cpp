#include "chipkit/Fx3Board.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <stdexcept>
#include <string>

#include "usb/Enumerator.h"
#include "usb/LibUSBDevice.h"

namespace chipkit {

namespace {

constexpr std::uint16_t MaxDacCode = 4095;

double codeOf(const SupplyRail& rail, double volts) {
  return std::ceil((rail.topVolts - volts) / rail.voltsPerCode);
}

// The lowest voltage whose code fits in the DAC's 12 bits. top - 4095 steps
// is not always it: the division can land a hair above 4095 there, so the
// bound moves to the double next to it whose code still fits. The code falls
// as the voltage rises, so each loop ends within a few units in the last
// place.
double lowestVolts(const SupplyRail& rail) {
  double volts = rail.topVolts - MaxDacCode * rail.voltsPerCode;
  while (codeOf(rail, volts) > MaxDacCode) volts = std::nextafter(volts, rail.topVolts);
  for (double below = std::nextafter(volts, -HUGE_VAL); codeOf(rail, below) <= MaxDacCode;
       below = std::nextafter(volts, -HUGE_VAL)) {
    volts = below;
  }
  return volts;
}

// Six decimals, as the other range texts give them, unless they do not give
// the value back; then the shortest text that does: a bound read from a
// refusal is one that the rail takes.
std::string voltsText(double volts) {
  const std::string sixDecimals = std::to_string(volts);
  if (!std::isfinite(volts) || std::strtod(sixDecimals.c_str(), nullptr) == volts) return sixDecimals;
  std::array<char, sizeof("-2.2250738585072014e-308")> shortest{};
  return {shortest.data(), std::to_chars(shortest.data(), shortest.data() + shortest.size(), volts).ptr};
}

}  // namespace

void settle(std::chrono::nanoseconds wait) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(wait);
  timespec remaining{static_cast<std::time_t>(seconds.count()), static_cast<long>((wait - seconds).count())};
  while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
  }
}

std::uint16_t railCode(const SupplyRail& rail, double volts) {
  const double code = codeOf(rail, volts);
  // The DAC takes 12-bit codes; a code outside them would wrap and drive
  // another value than the one asked for. A voltage less than a step above
  // the top comes to code 0, the top, as every voltage is rounded up to the
  // next step.
  if (!(code >= 0 && code <= MaxDacCode)) {
    throw std::invalid_argument(std::string(rail.name) + " must be in [" + voltsText(lowestVolts(rail)) +
                                "," + voltsText(rail.topVolts) + "] V. Actual: " + voltsText(volts));
  }
  return static_cast<std::uint16_t>(code);
}

void assertPresent(const kordel::KordelDevice& device, const std::string& description) {
  if (device.gone()) {
    throw std::runtime_error("Board " + description + " does not answer: it has gone");
  }
}

Fx3Stream::Fx3Stream(const device::DeviceInfo& info)
    : info(info),
      kordel(std::make_unique<usb::LibUSBDevice>(static_cast<unsigned short>(info.usb_bus_number),
                                                 static_cast<unsigned short>(info.usb_device_address))),
      endpoint(kordel),
      rw(endpoint, plexa.outgoingQueue, plexa.incomingQueue) {
  rw.nameBoard(info.getDescription());
}

Fx3Stream::~Fx3Stream() { close(); }

void Fx3Stream::routeModule(std::uint8_t moduleId, plexa::PacketQueue& queue) {
  const auto toQueue = [&queue](std::unique_ptr<plexa::PacketBuffer> packet) {
    queue.enqueue(std::move(packet));
  };
  auto dispatcher = rw.getPacketDispatcher();
  dispatcher->setDispatchEntryEv32(moduleId, toQueue);
  dispatcher->setDispatchEntryRaw(moduleId, toQueue);
}

void Fx3Stream::stop() noexcept {
  endpoint.stopTransfers();
  rw.stop();
}

void Fx3Stream::close() noexcept {
  rw.sendQueued();
  stop();
}

void Fx3Stream::powerUp(const std::function<void()>& sequence) {
  try {
    sequence();
  } catch (...) {
    stop();
    throw;
  }
}

void Fx3Stream::assertAlive() const {
  assertNotStopped();
  assertPresent();
}

void Fx3Stream::assertNotStopped() const {
  const std::string failure = rw.getFailure();
  if (!failure.empty()) {
    throw std::runtime_error("Board " + info.getDescription() + " stopped: " + failure);
  }
}

void Fx3Stream::assertPresent() const { chipkit::assertPresent(kordel, info.getDescription()); }

void Fx3Stream::restart() {
  assertAlive();
  rw.start();
}

void Fx3Stream::readWrite() {
  assertNotStopped();
  namingAGoneBoard(info.getDescription(), [this] { rw.singleShotReadWrite(); });
}

std::vector<device::DeviceInfo> ChipSetDiscoverer::getDevices() const {
  const auto attached = usb::getDevicesWithVidPid(usb::VendorId{Fx3Vendor}, usb::ProductId{Fx3Product});
  std::vector<device::DeviceInfo> found;
  for (const auto& candidate : attached) {
    const auto bus = static_cast<unsigned short>(candidate.usb_bus_number);
    const auto address = static_cast<unsigned short>(candidate.usb_device_address);
    if (!usb::IsLibUsbDeviceReadyToClaim(bus, address)) continue;
    // The probe is closed again before the next candidate is opened.
    kordel::KordelDevice probe(std::make_unique<usb::LibUSBDevice>(bus, address));
    if (probe.getDaughterBoardChipSetId() != static_cast<std::uint8_t>(chipSet)) continue;
    device::DeviceInfo listed = candidate;
    listed.device_type_name = typeName;
    listed.daughter_board_num = 1;
    found.push_back(std::move(listed));
  }
  return found;
}

}  // namespace chipkit
