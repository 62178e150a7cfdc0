#include "chipkit/Fx3Board.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <limits>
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
// bound moves to the double next to it whose code still fits. The division's
// error is a few units in the last place, so a few moves reach it.
double lowestVolts(const SupplyRail& rail) {
  constexpr int MaxMoves = 64;
  double volts = rail.topVolts - MaxDacCode * rail.voltsPerCode;
  for (int move = 0; move < MaxMoves && codeOf(rail, volts) > MaxDacCode; ++move) {
    volts = std::nextafter(volts, rail.topVolts);
  }
  for (int move = 0; move < MaxMoves; ++move) {
    const double below = std::nextafter(volts, -std::numeric_limits<double>::infinity());
    if (codeOf(rail, below) > MaxDacCode) break;
    volts = below;
  }
  return volts;
}

// Six decimals, or as many more as it takes to give the value back exactly:
// a bound read from a refusal is then one that the rail takes.
std::string voltsText(double volts) {
  constexpr int FewestDecimals = 6;
  constexpr int MostDecimals = 17;
  std::array<char, 512> text{};
  if (!std::isfinite(volts)) {
    std::snprintf(text.data(), text.size(), "%.*f", FewestDecimals, volts);
    return text.data();
  }
  for (int decimals = FewestDecimals; decimals <= MostDecimals; ++decimals) {
    std::snprintf(text.data(), text.size(), "%.*f", decimals, volts);
    if (std::strtod(text.data(), nullptr) == volts) return text.data();
  }
  // Far from a rail's volts; seventeen significant digits always give a double back.
  std::snprintf(text.data(), text.size(), "%.17g", volts);
  return text.data();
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
  // The DAC takes 12-bit codes; a code outside them would drive another value
  // than the one asked for, and so would code 0 for a voltage above the top.
  if (!(volts <= rail.topVolts && code <= MaxDacCode)) {
    throw std::invalid_argument(std::string(rail.name) + " must be in [" + voltsText(lowestVolts(rail)) +
                                "," + voltsText(rail.topVolts) + "] V. Actual: " + voltsText(volts));
  }
  return static_cast<std::uint16_t>(std::max(0.0, code));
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
      rw(endpoint, plexa.outgoingQueue, plexa.incomingQueue) {}

Fx3Stream::~Fx3Stream() { stop(); }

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
