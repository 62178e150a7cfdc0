/*
 * Moves packets from the outgoing queue into one block-padded transfer buffer, within the word
 * budget the FPGA's credit allows. Packets that are sent or dropped return to the pool, while
 * those that do not fit stay queued for a later call.
 */
#include "plexa/BlockStream.h"

#include <bit>
#include <cstring>

#include "plexa/Plexa.h"
#include "vessa/Logger.h"

namespace plexa::blockstream {

// Words are copied with memcpy: blocks and payloads are both little-endian.
static_assert(std::endian::native == std::endian::little, "plexa blocks are copied as little-endian words");

namespace {
const vessa::Logger& logger() {
  static constinit const vessa::Logger category{"plexa::PlexaReaderWriter"};
  return category;
}
}  // namespace

std::uint32_t packPackets(PacketQueue& queue, std::uint32_t credit, std::uint32_t maxWords,
                          std::vector<std::uint8_t>& transfer) {
  const std::uint32_t budgetWords = credit < maxWords ? credit : maxWords;
  // Rounded up to whole blocks: a budget of 300 words reserves 2 blocks, 2048 bytes.
  const std::uint32_t blocks = (budgetWords + BlockWords - 1) / BlockWords;
  transfer.assign(static_cast<std::size_t>(blocks) * BlockBytes, 0);
  std::uint32_t used = 0;
  while (const PacketBuffer* front = queue.peekUnsafe()) {
    if (front->size == 0 || front->size > PacketBuffer::MaxPayloadBytes) {
      // Could never be described by its header; sending it would desynchronise
      // the FPGA's parser.
      logger().debug("Outgoing packet with %llu payload bytes dropped", static_cast<unsigned long long>(front->size));
      Plexa::putPacketBuffer(std::move(*queue.dequeue()));
      continue;
    }
    const std::uint32_t words = front->wireWords();
    // used never exceeds budgetWords, so the unsigned subtraction cannot wrap.
    if (words > budgetWords - used) {
      break;
    }
    auto packet = std::move(*queue.dequeue());
    std::uint8_t* out = transfer.data() + static_cast<std::size_t>(used) * 4;
    std::memcpy(out, &packet->header, 4);
    std::memcpy(out + 4, packet->payload.data(), (words - 1) * 4);
    used += words;
    Plexa::putPacketBuffer(std::move(packet));
  }
  // Cuts the blocks reserved but not reached: 250 words used of that budget leave 1 block,
  // zero-filled after the last packet.
  const std::size_t usedBlocks = (used + BlockWords - 1) / BlockWords;
  transfer.resize(usedBlocks * BlockBytes);
  return used;
}

}  // namespace plexa::blockstream
