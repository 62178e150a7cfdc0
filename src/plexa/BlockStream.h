#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "plexa/PacketBuffer.h"
#include "plexa/PacketQueue.h"
#include "plexa/PacketView.h"
#include "plexa/Plexa.h"

namespace plexa {

// The block format both reader/writers share: 1024-byte blocks of 256
// little-endian words; from the FPGA, word 0 of each block is its free space in
// words (the credit) and words 1 to 255 carry packets that may continue in the
// next block; to the FPGA, packets follow each other from word 0 with no gaps.
namespace blockstream {

constexpr std::size_t BlockBytes = 1024;
constexpr std::uint32_t BlockWords = 256;

// Words a packet takes on the wire, header included, computed from its header.
constexpr std::uint32_t wireWordsFromHeader(std::uint32_t header) { return ((header & 0xFF) + 4) / 4 + 1; }
// The same in bytes: the payload's length field plus one bytes, padded to whole
// words, are (length & ~3) + 4; the header's word adds 4.
constexpr std::uint32_t wireBytesFromHeader(std::uint32_t header) { return (header & 0xFC) + 8; }
static_assert(
    [] {
      for (std::uint32_t length = 0; length < 256; ++length) {
        if (wireBytesFromHeader(length) != 4 * wireWordsFromHeader(length)) return false;
      }
      return true;
    }(),
    "wireBytesFromHeader is wireWordsFromHeader in bytes");

// Cuts received blocks into packets. A packet cut by a block boundary is kept
// until the next block arrives, also when that block comes with a later read.
class BlockParser {
 public:
  // Parses `blockCount` whole blocks at `blocks`; stores each block's credit
  // word into `credit` and hands every completed packet to `onPacket` in a
  // pool buffer.
  template <class OnPacket>
  void processBlocks(const std::uint8_t* blocks, std::size_t blockCount, std::uint32_t& credit,
                     OnPacket&& onPacket) {
    beginRead(blockCount);
    std::array<PacketView, MaxPacketsPerBlock> views;
    for (std::size_t b = 0; b < blockCount; ++b) {
      const PacketView* end = cutBlock(blocks + b * BlockBytes, credit, views.data());
      for (const PacketView* view = views.data(); view != end; ++view) {
        onPacket(toBuffer(view->header, view->payload));
      }
    }
  }

  // The most packets one block completes: one that began in the block before,
  // and one of at least two words per pair of the other 255 words.
  static constexpr std::size_t MaxPacketsPerBlock = 1 + (BlockWords - 1) / 2;

  // The same in steps: beginRead() before the blocks of a read, then
  // cutBlock() for each. A packet's view points into the block, or for a
  // packet cut by a block boundary, into the parser's own memory; both stay
  // valid until the next beginRead().
  void beginRead(std::size_t blockCount) {
    // Room for the packet still open from the last read, moved to the front,
    // and one cut packet per block, so that what the stash holds never moves
    // during a read.
    if (remaining > 0) {
      const std::size_t open = stashUsed - partialStart;
      std::memmove(stash.data(), stash.data() + partialStart, open);
      partialStart = 0;
      stashUsed = open;
    } else {
      stashUsed = 0;
    }
    const std::size_t needed = (blockCount + 1) * MaxPacketBytes;
    if (stash.size() < needed) stash.resize(needed);
  }

  // Stores the block's credit word into `credit` and writes a view of every
  // packet the block completes from `out` on (at most MaxPacketsPerBlock);
  // returns the end of what it wrote.
  PacketView* cutBlock(const std::uint8_t* block, std::uint32_t& credit, PacketView* out) {
    std::uint64_t modules = 0;
    std::uint32_t headers = 0;
    return cutBlock(block, credit, out, modules, headers);
  }

  // The same, also setting bit m of `modules` for a packet of module m, and
  // in `headers` every bit set in a header. Inlined, so that both stay in
  // registers through the loop.
  [[gnu::always_inline]] PacketView* cutBlock(const std::uint8_t* block, std::uint32_t& credit,
                                              PacketView* out, std::uint64_t& modules,
                                              std::uint32_t& headers) {
    credit = wordAt(block, 0);
    std::uint32_t i = 1;
    if (remaining > 0) {
      // At most 64 words, so the rest of a split packet always fits this block.
      stashWords(block, i, remaining);
      i += remaining;
      remaining = 0;
      *out++ = PacketView{partialHeader, stash.data() + partialStart};
      modules |= std::uint64_t{1} << ((partialHeader >> 8) & 0x3F);
      headers |= partialHeader;
    }
    // The loop runs once per packet: each header says where the next one is,
    // so it keeps nothing but that position and the output in flight. The
    // position is kept in bytes: the next one is then a mask and an add from
    // the header's load, which is what each packet waits for.
    std::uint32_t at = i * 4;
    while (at < BlockBytes) {
      const std::uint32_t header = wordAt(block + at);
      if (header == 0) {
        break;
      }
      const std::uint32_t bytes = wireBytesFromHeader(header);
      if (bytes > BlockBytes - at) {
        const std::uint32_t n = (BlockBytes - at) / 4;
        partialHeader = header;
        partialStart = stashUsed;
        stashWords(block, at / 4 + 1, n - 1);
        remaining = bytes / 4 - n;
        break;
      }
      *out++ = PacketView{header, block + at + 4};
      modules |= std::uint64_t{1} << ((header >> 8) & 0x3F);
      headers |= header;
      at += bytes;
    }
    return out;
  }

  // A pool buffer holding the packet.
  static std::unique_ptr<PacketBuffer> toBuffer(std::uint32_t header, const std::uint8_t* payload) {
    auto buffer = Plexa::getEmptyPacketBuffer();
    buffer->header = header;
    // The length field caps a packet at 1 + 64 words, exactly a pool buffer.
    std::memcpy(buffer->payload.data(), payload, (wireWordsFromHeader(header) - 1) * 4);
    buffer->size = (header & 0xFF) + 1;
    return buffer;
  }

  bool hasPartialPacket() const { return remaining > 0; }

 private:
  static constexpr std::size_t MaxPacketBytes = 65 * 4;

  static std::uint32_t wordAt(const std::uint8_t* block, std::uint32_t index) {
    return wordAt(block + index * 4);
  }
  static std::uint32_t wordAt(const std::uint8_t* bytes) {
    std::uint32_t word;
    std::memcpy(&word, bytes, 4);
    return word;
  }

  void stashWords(const std::uint8_t* block, std::uint32_t firstWord, std::uint32_t count) {
    std::memcpy(stash.data() + stashUsed, block + firstWord * 4, count * 4);
    stashUsed += count * 4;
  }

  std::vector<std::uint8_t> stash;
  std::size_t stashUsed = 0;
  std::size_t partialStart = 0;  // where the packet cut by the last block boundary starts in the stash
  std::uint32_t partialHeader = 0;
  std::uint32_t remaining = 0;  // words of that packet still to come
};

// Packs queued packets, front first, into zero-filled blocks: at most
// min(`credit`, `maxWords`) words (the credit is an unsigned word count that the
// FPGA reports, so it is bounded before any block arithmetic), never splitting the queue's order (a packet
// that does not fit stops the packing). Packed packets go back to the pool. Returns the number of words used;
// `transfer` holds them padded to whole blocks (empty when 0).
std::uint32_t packPackets(PacketQueue& queue, std::uint32_t credit, std::uint32_t maxWords,
                          std::vector<std::uint8_t>& transfer);

}  // namespace blockstream
}  // namespace plexa
