/*
 * Turns the host's blocks into packets for the attached modules and turns their answers back into
 * blocks that open with a credit word. Incoming bytes are cut into packets that take up buffer
 * room until processing hands them to their module and frees it; answers queue as words until a
 * block carries them out. One mutex guards all of this state, and the private helpers expect it to
 * be held. It is not recursive, so a module handler must answer through the Locked send.
 */
#include "sim/SimFpga.h"

#include <chrono>
#include <cstring>
#include <stdexcept>

namespace sim {

SimFpga::SimFpga(std::uint32_t bufferWords) : bufferWords(bufferWords) {}

// Keeps a bare pointer, so the module must outlive its use here. A second module under the same id
// replaces the first. Packet headers carry six bits of id, so one above 63 is never looked up.
void SimFpga::attach(std::uint8_t moduleId, SimModule& module) {
  std::lock_guard lock(mutex);
  modules[moduleId] = &module;
}

std::uint32_t SimFpga::wordAt(const std::vector<std::uint8_t>& bytes, std::size_t index) {
  const std::size_t at = index * 4;
  return std::uint32_t{bytes[at]} | std::uint32_t{bytes[at + 1]} << 8 | std::uint32_t{bytes[at + 2]} << 16 |
         std::uint32_t{bytes[at + 3]} << 24;
}

// Each transfer stands alone: a packet must end within it, and the first zero header ends the
// packets. A transfer that is empty or not whole blocks counts as one error and nothing in it is
// read.
void SimFpga::receiveTransfer(const std::vector<std::uint8_t>& bytes) {
  std::lock_guard lock(mutex);
  if (bytes.empty() || bytes.size() % BlockBytes != 0) {
    ++errors;
    return;
  }
  const std::size_t words = bytes.size() / 4;
  std::size_t packets = 0;
  std::size_t i = 0;
  while (i < words) {
    const std::uint32_t header = wordAt(bytes, i);
    if (header == 0) {
      break;
    }
    const std::size_t payloadBytes = (header & 0xFF) + 1;
    // One header word plus the payload rounded up to whole words: a low byte of 4 means 5 payload
    // bytes, so 1 + 8 / 4 = 3 words.
    const std::size_t packetWords = 1 + (payloadBytes + 3) / 4;
    if (i + packetWords > words) {
      ++errors;  // a packet running past the end of the transfer
      return;
    }
    acceptPacket(header, &bytes[(i + 1) * 4]);
    ++packets;
    i += packetWords;
  }
  for (; i < words; ++i) {
    if (wordAt(bytes, i) != 0) {
      ++errors;  // the tail of a transfer is zero-filled
      break;
    }
  }
  recordTransfer(bytes.size() / BlockBytes, packets);
  if (!processingPaused) {
    processBuffered();
  }
  changed();
}

// Header 0x02044104, for example, reads as 5 payload bytes, module 1, format 1 (Ev32) and
// extension 2, with the second length field, also 4, agreeing. The caller has checked that the
// whole payload is present.
void SimFpga::acceptPacket(std::uint32_t header, const std::uint8_t* payload) {
  const std::size_t payloadBytes = (header & 0xFF) + 1;
  SimPacket packet;
  packet.moduleId = (header >> 8) & 0x3F;
  packet.format = (header >> 14) & 0x3;
  packet.extension = packet.format == Ev32 ? header >> 24 : 0;
  if (packet.format == Ev32 && ((header >> 16) & 0xFF) != (header & 0xFF)) {
    ++errors;  // the two length fields of a 32-bit-event packet disagree
  }
  packet.payload.assign(payload, payload + payloadBytes);
  // The buffer is charged for the header and the padded payload, but not for a transfer's zero
  // fill.
  occupiedWords += static_cast<std::uint32_t>(1 + (payloadBytes + 3) / 4);
  creditNews = true;
  // Overrunning the credit is counted, yet the packet is still taken, so a test sees both the
  // violation and the data.
  if (occupiedWords > bufferWords) {
    ++violations;
  }
  if (received.size() == MaxKeptPackets) {
    received.pop_front();
  }
  // The history gets a copy and the processing queue the original, so a packet stays visible to
  // tests after its module has consumed it.
  received.push_back(packet);
  ++receivedCount;
  bufferedPackets.push_back(std::move(packet));
}

void SimFpga::receivePipeChunk(const std::vector<std::uint8_t>& bytes) {
  std::lock_guard lock(mutex);
  if (bytes.empty() || bytes.size() % BlockBytes != 0) {
    ++errors;
    return;
  }
  pipeBytes.insert(pipeBytes.end(), bytes.begin(), bytes.end());
  const std::size_t words = pipeBytes.size() / 4;
  std::size_t packets = 0;
  std::size_t i = 0;
  while (i < words) {
    const std::uint32_t header = wordAt(pipeBytes, i);
    if (header == 0) {
      // A zero word is skipped here rather than ending the parse, since another write's packets
      // may follow in the same chunk.
      ++i;  // the zero fill after a write's last packet
      continue;
    }
    const std::size_t packetWords = 1 + ((header & 0xFF) + 1 + 3) / 4;
    if (i + packetWords > words) {
      break;  // the rest of the packet comes with the next chunk
    }
    acceptPacket(header, &pipeBytes[(i + 1) * 4]);
    ++packets;
    i += packetWords;
  }
  // Keeps just the unfinished packet, at most 64 words, so the next chunk continues it from its
  // header. That packet is counted with the chunk that completes it.
  pipeBytes.erase(pipeBytes.begin(), pipeBytes.begin() + static_cast<std::ptrdiff_t>(i * 4));
  recordTransfer(bytes.size() / BlockBytes, packets);
  if (!processingPaused) {
    processBuffered();
  }
  changed();
}

// Both histories drop and gain entries together, so equal positions describe the same transfer.
void SimFpga::recordTransfer(std::size_t blocks, std::size_t packets) {
  if (transferBlocks.size() == MaxKeptTransfers) {
    transferBlocks.pop_front();
    transferPackets.pop_front();
  }
  transferBlocks.push_back(blocks);
  transferPackets.push_back(packets);
  ++transfers;
}

// The caller holds the lock, and handlers run under it. A packet for an id with no module is
// dropped but still gives back its room.
void SimFpga::processBuffered() {
  while (!bufferedPackets.empty()) {
    const SimPacket packet = std::move(bufferedPackets.front());
    bufferedPackets.pop_front();
    const auto module = modules.find(packet.moduleId);
    if (module != modules.end()) {
      module->second->onPacket(packet, *this);
    }
  }
  // All the room is freed at once after the queue is empty; the flag is raised only if that
  // changes the credit.
  if (occupiedWords != 0) creditNews = true;
  occupiedWords = 0;
}

// The notice runs under the lock, so it must not call a method that takes it.
void SimFpga::changed() {
  if (changeNotice) changeNotice();
}

void SimFpga::writeBlock(std::uint8_t* out) {
  // Little-endian words, written byte by byte: an idle block is its credit
  // and zeros.
  std::memset(out, 0, BlockBytes);
  const auto put = [out](std::size_t index, std::uint32_t word) {
    for (int b = 0; b < 4; ++b) out[4 * index + b] = static_cast<std::uint8_t>(word >> (8 * b));
  };
  put(0, bufferWords - occupiedWords);
  // Word 0 is the credit, leaving 255 words for output. A packet that does not fit runs on into
  // the next block.
  for (std::size_t i = 1; i < BlockWords && !outputWords.empty(); ++i) {
    put(i, outputWords.front());
    outputWords.pop_front();
  }
}

std::size_t SimFpga::produceBlocksInto(std::uint8_t* out, std::size_t maxBlocks, bool fill) {
  std::lock_guard lock(mutex);
  if (silent || maxBlocks == 0) {
    return 0;
  }
  // Processing first lets the blocks carry the answers and the freed credit of packets already
  // buffered.
  if (!processingPaused) {
    processBuffered();
  }
  std::size_t blocks = 0;
  // The body runs at least once, so a call with nothing queued still yields one idle block that
  // reports the credit.
  do {
    writeBlock(out + blocks * BlockBytes);
    ++blocks;
  } while ((fill || !outputWords.empty()) && blocks < maxBlocks);
  creditNews = false;
  return blocks;
}

std::vector<std::uint8_t> SimFpga::produceBlocks(std::size_t maxBlocks) {
  std::vector<std::uint8_t> out(maxBlocks * BlockBytes);
  out.resize(produceBlocksInto(out.data(), maxBlocks, false) * BlockBytes);
  return out;
}

bool SimFpga::hasOutput() const {
  std::lock_guard lock(mutex);
  return !outputWords.empty();
}

bool SimFpga::hasNews() const {
  std::lock_guard lock(mutex);
  // Buffered packets count as news while processing runs, because producing a block would process
  // them.
  return !silent && (!outputWords.empty() || creditNews || (!processingPaused && !bufferedPackets.empty()));
}

void SimFpga::startSession() {
  std::lock_guard lock(mutex);
  creditNews = true;
  changed();
}

void SimFpga::setChangeNotice(std::function<void()> notice) {
  std::lock_guard lock(mutex);
  changeNotice = std::move(notice);
}

void SimFpga::waitForOutput(std::chrono::microseconds timeout) {
  std::unique_lock<std::mutex> lock(mutex);
  outputReady.wait_for(lock, timeout, [this] { return !outputWords.empty(); });
}

void SimFpga::sendToHost(const SimPacket& packet) {
  std::lock_guard lock(mutex);
  sendToHostLocked(packet);
}

void SimFpga::sendToHostLocked(const SimPacket& packet) {
  // The length field holds size minus one in eight bits: 1 byte gives 0 and 256 bytes give 255. An
  // empty payload would wrap, so it is refused before anything is queued.
  if (packet.payload.empty() || packet.payload.size() > 256) {
    throw std::invalid_argument("a plexa packet carries 1 to 256 payload bytes");
  }
  const std::uint32_t lengthField = static_cast<std::uint32_t>(packet.payload.size() - 1) & 0xFF;
  std::uint32_t header =
      lengthField | std::uint32_t{packet.moduleId} << 8 | std::uint32_t{packet.format} << 14;
  if (packet.format == Ev32) {
    header |= lengthField << 16 | std::uint32_t{packet.extension} << 24;
  }
  outputWords.push_back(header);
  for (std::size_t at = 0; at < packet.payload.size(); at += 4) {
    std::uint32_t word = 0;
    // Bytes fill a word from the low end and missing ones stay zero: 5 payload bytes make two
    // words, the second holding one byte.
    for (std::size_t b = 0; b < 4 && at + b < packet.payload.size(); ++b) {
      word |= std::uint32_t{packet.payload[at + b]} << (8 * b);
    }
    outputWords.push_back(word);
  }
  outputReady.notify_all();
  changed();
}

void SimFpga::setSilent(bool value) {
  std::lock_guard lock(mutex);
  silent = value;
  changed();
}

void SimFpga::setProcessingPaused(bool paused) {
  std::lock_guard lock(mutex);
  processingPaused = paused;
  // Unpausing processes nothing itself; it marks news so that the next read does the work.
  if (!paused && !bufferedPackets.empty()) creditNews = true;
  changed();
}

void SimFpga::resumeProcessing() {
  std::lock_guard lock(mutex);
  processingPaused = false;
  processBuffered();
  changed();
}

std::vector<SimPacket> SimFpga::receivedPackets() const {
  std::lock_guard lock(mutex);
  return {received.begin(), received.end()};
}

std::uint64_t SimFpga::receivedPacketCount() const {
  std::lock_guard lock(mutex);
  return receivedCount;
}

std::vector<std::size_t> SimFpga::transferBlockCounts() const {
  std::lock_guard lock(mutex);
  return {transferBlocks.begin(), transferBlocks.end()};
}

std::vector<std::size_t> SimFpga::transferPacketCounts() const {
  std::lock_guard lock(mutex);
  return {transferPackets.begin(), transferPackets.end()};
}

std::uint64_t SimFpga::transferCount() const {
  std::lock_guard lock(mutex);
  return transfers;
}

std::uint64_t SimFpga::creditViolations() const {
  std::lock_guard lock(mutex);
  return violations;
}

std::uint64_t SimFpga::protocolErrors() const {
  std::lock_guard lock(mutex);
  return errors;
}

}  // namespace sim
