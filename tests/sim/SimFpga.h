#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

#include "sim/SimForkSafe.h"

// A simulated board FPGA that speaks the plexa block stream on its own terms:
// it parses the host's transfers and encodes its blocks with code of its own, so
// that tests of the host side are not checked against themselves.
namespace sim {

// One packet as the FPGA sees it.
struct SimPacket {
  std::uint8_t moduleId = 0;
  std::uint8_t format = 0;  // 0 raw, 1 32-bit event, 2 route, 3 configuration
  std::uint8_t extension = 0;
  std::vector<std::uint8_t> payload;
};

enum SimFormat : std::uint8_t { Raw = 0, Ev32 = 1, Route = 2, Config = 3 };

class SimFpga;

// A function module inside the FPGA. Its handler runs with the FPGA's lock held
// and may answer through SimFpga::sendToHostLocked.
class SimModule {
 public:
  virtual ~SimModule() = default;
  virtual void onPacket(const SimPacket& packet, SimFpga& fpga) = 0;
};

class SimFpga {
 public:
  static constexpr std::size_t BlockBytes = 1024;
  static constexpr std::size_t BlockWords = 256;

  // `bufferWords` is the size of the FPGA's input buffer, the credit it reports
  // while it keeps up with the host.
  explicit SimFpga(std::uint32_t bufferWords = 4096);

  void attach(std::uint8_t moduleId, SimModule& module);

  // Host to FPGA: one transfer of whole blocks.
  void receiveTransfer(const std::vector<std::uint8_t>& bytes);
  // Host to FPGA through a block pipe, which carries a write in chunks: a
  // packet may run on into the next chunk, and zero words between packets are
  // the fill after a write's last packet.
  void receivePipeChunk(const std::vector<std::uint8_t>& bytes);
  // FPGA to host: up to `maxBlocks` blocks; an idle block (credit only) when
  // nothing is waiting. Empty when the FPGA is silent.
  std::vector<std::uint8_t> produceBlocks(std::size_t maxBlocks);
  // The same into `out`, which has room for `maxBlocks` blocks; with `fill`
  // every block, idle ones after the packets. Returns the blocks written, 0
  // when the FPGA is silent.
  std::size_t produceBlocksInto(std::uint8_t* out, std::size_t maxBlocks, bool fill);
  bool hasOutput() const;
  // Whether a block would tell the host anything new: packets are waiting, or
  // the credit changed since the last block went out (the host took room, the
  // FPGA freed some, or a new session needs to hear it). A stream whose FPGA
  // has no news sends nothing.
  bool hasNews() const;
  // The host starts afresh (the device was claimed, the FPGA reset): the next
  // block tells it the credit.
  void startSession();
  // Called, with the FPGA's lock held, whenever packets for the host arrive
  // or the credit may have changed, so that a read waiting for news is served.
  void setChangeNotice(std::function<void()> notice);
  // Waits until output is waiting or the time is up.
  void waitForOutput(std::chrono::microseconds timeout);

  // Queues a packet for the host. The Locked form is for module handlers.
  void sendToHost(const SimPacket& packet);
  void sendToHostLocked(const SimPacket& packet);

  // Fault and pacing knobs.
  void setSilent(bool silent);
  // While paused the FPGA takes packets into its buffer but does not process
  // them, so its credit shrinks as the host writes.
  void setProcessingPaused(bool paused);
  // Ends a pause and passes on at once what the FPGA took meanwhile, as a
  // running FPGA does, without waiting for the host's next transfer (which
  // never comes once the host has closed the board).
  void resumeProcessing();

  // What the host sent, in order, and how: the latest MaxKeptPackets packets
  // and MaxKeptTransfers transfers, so that long runs and soaks keep a
  // bounded history; the counts take in every one.
  static constexpr std::size_t MaxKeptPackets = 4096;
  static constexpr std::size_t MaxKeptTransfers = 4096;
  std::vector<SimPacket> receivedPackets() const;
  std::uint64_t receivedPacketCount() const;
  std::vector<std::size_t> transferBlockCounts() const;
  std::vector<std::size_t> transferPacketCounts() const;
  std::uint64_t transferCount() const;
  std::uint64_t creditViolations() const;
  std::uint64_t protocolErrors() const;

 private:
  static std::uint32_t wordAt(const std::vector<std::uint8_t>& bytes, std::size_t index);
  void processBuffered();
  void acceptPacket(std::uint32_t header, const std::uint8_t* payload);
  void writeBlock(std::uint8_t* out);
  void changed();
  void recordTransfer(std::size_t blocks, std::size_t packets);

  mutable sim::ForkSafeMutex mutex;
  sim::ForkSafeConditionVariable outputReady;
  std::map<std::uint8_t, SimModule*> modules;
  std::uint32_t bufferWords;
  std::uint32_t occupiedWords = 0;
  std::deque<SimPacket> bufferedPackets;
  std::vector<std::uint8_t> pipeBytes;
  std::deque<std::uint32_t> outputWords;
  bool silent = false;
  bool processingPaused = false;
  bool creditNews = true;
  std::function<void()> changeNotice;
  std::deque<SimPacket> received;
  std::uint64_t receivedCount = 0;
  std::deque<std::size_t> transferBlocks;
  std::deque<std::size_t> transferPackets;
  std::uint64_t transfers = 0;
  std::uint64_t violations = 0;
  std::uint64_t errors = 0;
};

}  // namespace sim
