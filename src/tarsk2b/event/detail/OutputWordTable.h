#pragma once

// The output word decoder compiled into a table of bit moves, so that a
// payload of mixed kinds decodes without a branch per kind.
//
// Every record that an output word decodes to is a fixed record (its
// alternative and constant fields) chosen by bits 19-25 of the word (the kind
// and the bits that select within a kind), with runs of the entry's bits
// copied into its fields. The table is derived once from the decoder itself:
// for each selector value the record of the word with no other bit set, then
// for each other bit of the entry the one record bit that it moves. A record
// is then a few shifts, masks and two stores. Where the record layout or the
// decoder does not allow that (a record that is not 16 trivially copyable
// bytes, a bit that lands in two places), the table reports itself unusable
// and the decoder's own switch serves.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

namespace tarsk2b::event::detail {

template <class Record>
class OutputWordTable {
 public:
  // Bits 19-25 of a word.
  static constexpr unsigned selectorLow = 19;
  static constexpr std::size_t selectorCount = 128;

  static constexpr bool layoutAllows = sizeof(Record) == 16 && std::is_trivially_copyable_v<Record> &&
                                       std::endian::native == std::endian::little;

  template <class Decode>
  explicit OutputWordTable(Decode decode) {
    if constexpr (layoutAllows) {
      usable_ = true;
      for (std::size_t selector = 0; selector < selectorCount && usable_; ++selector) {
        usable_ = derive(rows_[selector], selector, decode);
      }
    }
  }

  bool usable() const { return usable_; }

  // The record of an entry; only when usable().
  [[gnu::always_inline]] Record decode(std::uint64_t entry) const {
    return fromRow(rows_[(entry >> selectorLow) & (selectorCount - 1)], entry);
  }

 private:
  // A run of entry bits from `from` up, moved to record bit `to` up. A move
  // with mask 0 (as value-initialised) does nothing.
  struct Move {
    std::uint64_t mask;
    std::uint8_t from;
    std::uint8_t to;
  };

  // Records move runs into their first eight bytes; into the last eight only
  // the entry's timestamp (bits 32-63), to the same place for every record that
  // keeps it.
  static constexpr std::size_t lowMoves = 4;

  struct Row {
    std::uint64_t low;
    std::uint64_t high;
    std::uint64_t timestampToHigh;
    std::array<Move, lowMoves> moves;
  };

  static std::array<std::uint64_t, 2> halves(const Record& record) {
    std::array<std::uint64_t, 2> bytes;
    std::memcpy(bytes.data(), &record, sizeof bytes);
    return bytes;
  }

  // Fills the stack beneath the caller's frame. Unoptimised code builds a
  // record in temporaries and copies their padding too; the decoder called
  // next finds its temporaries in this area, so their padding holds the fill
  // rather than whatever an earlier call left there.
  [[gnu::noinline]] static void paintStack(unsigned char fill) {
    unsigned char area[8192];
    std::memset(area, fill, sizeof area);
    asm volatile("" : : "r"(area) : "memory");
  }

  template <class Decode>
  static std::array<std::uint64_t, 2> builtOver(const Decode& decode, std::uint64_t entry, unsigned char fill) {
    alignas(Record) unsigned char storage[sizeof(Record)];
    std::memset(storage, fill, sizeof storage);
    // The fill must stand: the record's constructor need not write its padding.
    asm volatile("" : : "r"(storage) : "memory");
    paintStack(fill);
    ::new (static_cast<void*>(storage)) Record(decode(entry));
    std::array<std::uint64_t, 2> bytes;
    std::memcpy(bytes.data(), storage, sizeof bytes);
    return bytes;
  }

  // The bytes of an entry's record with its padding cleared. Padding keeps
  // whatever the memory held, so the record is built over zeros and over ones
  // (its storage and the stack its temporaries take), and the bits that
  // differ are padding.
  template <class Decode>
  static std::array<std::uint64_t, 2> recordBits(const Decode& decode, std::uint64_t entry) {
    const auto zeros = builtOver(decode, entry, 0x00);
    const auto ones = builtOver(decode, entry, 0xFF);
    return {zeros[0] & ~(zeros[0] ^ ones[0]), zeros[1] & ~(zeros[1] ^ ones[1])};
  }

  template <class Decode>
  static bool derive(Row& row, std::size_t selector, const Decode& decode) {
    const std::uint64_t base = std::uint64_t{selector} << selectorLow;
    const auto blank = recordBits(decode, base);
    row.low = blank[0];
    row.high = blank[1];
    // Where each entry bit lands: -1 nowhere, else a record bit 0-127.
    std::array<int, 64> target;
    for (unsigned bit = 0; bit < 64; ++bit) {
      target[bit] = -1;
      if (bit >= selectorLow && bit < selectorLow + 7) continue;
      const auto moved = recordBits(decode, base | std::uint64_t{1} << bit);
      const std::uint64_t lowChange = moved[0] ^ blank[0];
      const std::uint64_t highChange = moved[1] ^ blank[1];
      const int changed = std::popcount(lowChange) + std::popcount(highChange);
      if (changed == 0) continue;
      // One bit, and set by the entry's bit rather than cleared.
      if (changed != 1 || (lowChange & ~moved[0]) != 0 || (highChange & ~moved[1]) != 0) return false;
      target[bit] = lowChange != 0 ? std::countr_zero(lowChange) : 64 + std::countr_zero(highChange);
    }
    std::size_t moves = 0;
    for (unsigned bit = 0; bit < 64;) {
      if (target[bit] < 0) {
        ++bit;
        continue;
      }
      unsigned end = bit + 1;
      while (end < 64 && target[end] == target[end - 1] + 1 && (target[end] < 64) == (target[bit] < 64))
        ++end;
      // A run never reaches 64 bits: the selector's bits move nothing.
      const std::uint64_t mask = (std::uint64_t{1} << (end - bit)) - 1;
      if (target[bit] >= 64) {
        // Only the whole timestamp, to the same bits of the high half.
        if (bit != 32 || end != 64 || target[bit] != 64) return false;
        row.timestampToHigh = mask;
      } else {
        if (moves == lowMoves) return false;
        row.moves[moves++] =
            Move{mask, static_cast<std::uint8_t>(bit), static_cast<std::uint8_t>(target[bit])};
      }
      bit = end;
    }
    // The moves compose: words with many bits set decode as the table says.
    for (const std::uint64_t pattern :
         {~std::uint64_t{0}, std::uint64_t{0x5555'5555'5555'5555}, std::uint64_t{0xAAAA'AAAA'AAAA'AAAA},
          std::uint64_t{0x0123'4567'89AB'CDEF}}) {
      const std::uint64_t entry = (pattern & ~(std::uint64_t{selectorCount - 1} << selectorLow)) | base;
      if (recordBits(decode, entry) != halves(fromRow(row, entry))) return false;
    }
    return true;
  }

  [[gnu::always_inline]] static Record fromRow(const Row& row, std::uint64_t entry) {
    std::uint64_t low = row.low;
    for (const Move& move : row.moves) low |= (entry >> move.from & move.mask) << move.to;
    const std::uint64_t high = row.high | (entry >> 32 & row.timestampToHigh);
    return std::bit_cast<Record>(std::array<std::uint64_t, 2>{low, high});
  }

  std::array<Row, selectorCount> rows_{};
  bool usable_ = false;
};

}  // namespace tarsk2b::event::detail
