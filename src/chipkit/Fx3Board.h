#pragma once

// What every FX3 test board of a chip family holds and does alike: the
// transport stack, the supply rails behind its DAC, the waits between
// power-up steps, and the discovery by the daughter board's chip-set id.

#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "device/DeviceDiscovererInterface.h"
#include "device/DeviceInfo.h"
#include "kordel/KordelDevice.h"
#include "kordel/KordelPlexaEndpoint.h"
#include "plexa/PacketView.h"
#include "plexa/Plexa.h"
#include "plexa/PlexaReaderWriter.h"
#include "usb/LibUSBDevice.h"

namespace chipkit {

// The daughter-board chip-set ids that the FX3 boards report.
enum class ChipSetId : std::uint8_t {
  Tarsk2 = 4,
  Zephin = 5,
  Dvs128 = 7,
  Tarsk2b = 8,
};

// The USB ids that every FX3 test board shares.
inline constexpr std::uint16_t Fx3Vendor = 0x04B4;
inline constexpr std::uint16_t Fx3Product = 0x5BC2;

// Each step of a power-up needs the previous one to have settled on the
// board; the firmware reports nothing, so the host waits. A signal does not
// cut the wait short.
void settle(std::chrono::nanoseconds wait = std::chrono::milliseconds(100));

// One supply rail: a DAC channel whose code falls as the voltage rises.
struct SupplyRail {
  const char* name;
  std::uint8_t channel;
  double topVolts;
  double voltsPerCode;
};

// The DAC code of a voltage on a rail, ceil((top - V) / step): a voltage
// less than a step above the top comes to code 0, the top's. One whose code
// falls outside 0 to 4095 raises std::invalid_argument naming the rail and
// its range from the lowest voltage of code 4095 to the top, whose bounds the
// rail takes as they are printed.
std::uint16_t railCode(const SupplyRail& rail, double volts);

// Raises, naming the board by its description, once a transfer found the
// board gone.
void assertPresent(const kordel::KordelDevice& device, const std::string& description);

// A call on the board's raw stream; a board found gone on the way is named:
// "Board <description> stopped: <what the transfer found>".
template <class Operation>
auto namingAGoneBoard(const std::string& description, Operation&& operation) {
  try {
    return operation();
  } catch (const usb::DeviceGone& error) {
    throw usb::DeviceGone("Board " + description + " stopped: " + error.what());
  }
}

// One of the FX3's own operations (FPGA, flash), whose failures stay strict;
// on a board that has gone, before or during the operation, the error is the
// one that names the board.
template <class Operation>
auto operateFx3(const kordel::KordelDevice& device, const std::string& description, Operation&& operation) {
  assertPresent(device, description);
  try {
    return operation();
  } catch (const std::runtime_error&) {
    assertPresent(device, description);
    throw;
  }
}

// The FX3 board's transport stack for one opened board: packet queues, USB
// device, block endpoint and reader/writer, built in this order. The owner
// stops the stream in its destructor before any member that the reader/writer
// hands packets to goes away.
class Fx3Stream {
 public:
  explicit Fx3Stream(const device::DeviceInfo& info);
  Fx3Stream(const Fx3Stream&) = delete;
  Fx3Stream& operator=(const Fx3Stream&) = delete;
  ~Fx3Stream();

  plexa::PacketQueue& outgoingQueue() { return plexa.outgoingQueue; }
  plexa::PlexaReaderWriter& readerWriter() { return rw; }
  // The board's FX3 controller, for its FPGA, flash and raw stream operations.
  kordel::KordelDevice& device() { return kordel; }

  // Every packet of the module, whatever its format, into the queue.
  void routeModule(std::uint8_t moduleId, plexa::PacketQueue& queue);
  // The same for a chip module, which also takes each read's packets in one
  // batch where they lie (PlexaChipModule::receive).
  template <class Module>
  void routeChipModule(std::uint8_t moduleId, Module& module) {
    routeModule(moduleId, module.getIncomingQueue());
    rw.getPacketDispatcher()->setBatchEntry(
        moduleId, [&module](std::span<const plexa::PacketView> packets) { module.receive(packets); });
  }

  void start() { rw.start(); }
  // Ends pending transfers first, so that the reader/writer stops promptly
  // even on a board that has gone silent. What is still queued is dropped.
  void stop() noexcept;
  // Sends what is queued while the board takes it (PlexaReaderWriter::sendQueued),
  // then stops: a write that returned reaches the board.
  void close() noexcept;

  // Runs a power-up that starts the stream; if it fails, stops the stream
  // before the error leaves, since the reader/writer would otherwise hand
  // packets to members that are about to go.
  void powerUp(const std::function<void()>& sequence);

  // Raises, naming the board, once its stream ended on its own (a board that
  // has gone) or a transfer found the board gone; what was queued before
  // would never reach it.
  void assertAlive() const;
  // Raises, naming the board, once its stream ended on its own; a board
  // found gone otherwise is left to the transfer that follows, whose error
  // then names the board.
  void assertNotStopped() const;
  // Raises, naming the board, once a transfer found it gone. A stream that
  // ended for another reason does not stop the board's FX3 operations.
  void assertPresent() const;

  // Starts the stream again, unless the board is no longer alive: a stream
  // restarted on a board that has gone would only end again.
  void restart();
  // One exchange on the calling thread; only while the stream is stopped. A
  // stream that stopped on its own, or a board found gone on the way, is
  // named.
  void readWrite();
  // One of the FX3's own operations (FPGA, flash), as operateFx3 runs it.
  template <class Operation>
  auto operate(Operation&& operation) {
    return operateFx3(kordel, info.getDescription(), std::forward<Operation>(operation));
  }

 private:
  device::DeviceInfo info;
  plexa::Plexa plexa;
  kordel::KordelDevice kordel;
  boards::common::KordelPlexaEndpoint endpoint;
  plexa::PlexaReaderWriter rw;
};

// Lists the attached FX3 boards that can be opened and whose daughter board
// reports the chip-set id, each under the device type name with one daughter
// board.
class ChipSetDiscoverer : public device::DeviceDiscovererInterface {
 public:
  ChipSetDiscoverer(ChipSetId chipSet, const char* typeName) : chipSet(chipSet), typeName(typeName) {}
  std::vector<device::DeviceInfo> getDevices() const override;

 private:
  ChipSetId chipSet;
  const char* typeName;
};

}  // namespace chipkit
