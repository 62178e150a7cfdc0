/*
 * Turns register writes, actions, routes and runs of words for one FPGA module into packets on the
 * board's shared outgoing queue. The clock setters go through sendConfig, sendConfigPair and
 * sendAction, which run the link check before they build a packet, so a check that raises leaves
 * nothing queued. The two static functions convert rates and time units into register values and
 * touch no queue.
 */
#include "chipkit/ModulePort.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>

#include "plexa/PacketBuilder.h"
#include "plexa/Plexa.h"

namespace chipkit {

namespace {

// The largest value a pair of 16-bit registers holds.
constexpr double MaxRegisterPair = std::numeric_limits<std::uint32_t>::max();

// A bound in an error text: as many digits as it has, none more.
std::string shortest(double value) {
  // Fixed six decimals would print a 10 ns bound as 0.000000; this default notation gives 1e-08.
  std::ostringstream text;
  text << std::setprecision(12) << value;
  return text.str();
}

}  // namespace

// Keeps a reference to the outgoing queue, which must outlive the port.
ModulePort::ModulePort(std::uint8_t moduleId, plexa::PacketQueue& outgoingQueue,
                       std::function<void()> linkCheck)
    : id(moduleId), outgoingQueue(outgoingQueue), linkCheck(std::move(linkCheck)) {}

// An empty linkCheck counts as a pass.
void ModulePort::checkLink() const {
  if (linkCheck) {
    linkCheck();
  }
}

void ModulePort::sendRoute(std::uint16_t routeWord) {
  plexa::PacketBuilder(id, plexa::HdrExtFmt::Plain, plexa::PktFmt::Route)
      .u16(routeWord)
      .sendTo(outgoingQueue);
}

void ModulePort::sendConfig(std::uint16_t address, std::uint16_t value) {
  checkLink();
  plexa::PacketBuilder(id, plexa::HdrExtFmt::Plain, plexa::PktFmt::Config)
      .pair(address, value)
      .sendTo(outgoingQueue);
}

// Both halves travel in one packet: 0x00012345 puts 0x0001 at highAddress and 0x2345 at the next
// address.
void ModulePort::sendConfigPair(std::uint16_t highAddress, std::uint32_t value) {
  checkLink();
  plexa::PacketBuilder(id, plexa::HdrExtFmt::Plain, plexa::PktFmt::Config)
      .pair(highAddress, static_cast<std::uint16_t>(value >> 16))
      .pair(static_cast<std::uint16_t>(highAddress + 1), static_cast<std::uint16_t>(value & 0xFFFF))
      .sendTo(outgoingQueue);
}

void ModulePort::sendAction(std::uint16_t action) {
  checkLink();
  outgoingQueue.enqueue(plexa::Plexa::getActionPacketBuffer(id, action));
}

// Splits the run in order, the last packet taking the remainder: 10 words at 4 per packet go out
// as 4, 4 and 2. An empty run queues nothing. wordBytes must lie between 1 and the payload size,
// or the step is undefined or zero. Does not call checkLink itself.
void ModulePort::sendWords(const WordRun& run) {
  const auto& words = run.words;
  const std::size_t perPacket = run.packing.wordsPerPacket();
  for (std::size_t start = 0; start < words.size(); start += perPacket) {
    auto packet = plexa::Plexa::getRawPacketBuffer(id, run.packing.extension, run.packing.format);
    const std::size_t end = std::min(words.size(), start + perPacket);
    for (std::size_t i = start; i < end; ++i) {
      packet->push_back(words[i], run.packing.wordBytes);
    }
    packet->prepToSend();
    outgoingQueue.enqueue(std::move(packet));
  }
}

// The divider is computed first, so a refused rate throws before anything is queued.
void ModulePort::setClockRate(const ModuleClock& clock, double baseClockHz, std::int64_t rateHz) {
  sendConfigPair(clock.dividerRegister, clockDivider(baseClockHz, rateHz));
}

void ModulePort::pulseClock(const ModuleClock& clock) { sendAction(clock.pulseAction); }

void ModulePort::setClockRun(const ModuleClock& clock, bool run) {
  sendConfig(clock.runRegister, run ? 1 : 0);
}

// Rounds up, so a rate between two dividers gets the larger one: 100 MHz over 30 MHz gives 0.67,
// hence 1.
std::uint32_t ModulePort::clockDivider(double baseClockHz, std::int64_t rateHz) {
  if (rateHz <= 0) {
    throw std::invalid_argument("Clock rate must be positive. Actual: " + std::to_string(rateHz));
  }
  // Rates of half the base clock and above all give the fastest divider.
  const double divider = std::max(0.0, std::ceil(baseClockHz / static_cast<double>(rateHz) * 0.5 - 1));
  // Must precede the cast, since converting a double beyond the 32-bit range is undefined.
  if (divider > MaxRegisterPair) {
    throw std::invalid_argument("Clock rate too low for the clock divider. Actual: " +
                                std::to_string(rateHz));
  }
  return static_cast<std::uint32_t>(divider);
}

// The count is periods minus one, rounded up: 25 ns at 100 MHz is 2.5 periods, so 1.5 becomes 2.
std::uint32_t ModulePort::timeUnitCount(double baseClockHz, double seconds) {
  // One base clock period is the shortest unit; a little slack keeps exactly
  // one period from being refused for rounding.
  const double ticks = seconds * baseClockHz - 1;
  // The negated comparisons also refuse NaN, for which every comparison is false.
  if (!(ticks > -1e-6) || !(ticks <= MaxRegisterPair)) {
    throw std::invalid_argument("Timestamper time unit must be in [" + shortest(1 / baseClockHz) + ", " +
                                shortest((MaxRegisterPair + 1) / baseClockHz) +
                                "] s. Actual: " + shortest(seconds));
  }
  return static_cast<std::uint32_t>(std::max(0.0, std::ceil(ticks)));
}

}  // namespace chipkit
