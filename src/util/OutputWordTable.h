#pragma once

// An output word decoder compiled into a table of bit moves, so that a payload
// of mixed kinds decodes without a branch per kind.
//
// A chip's output word decodes to a fixed record (its alternative and constant
// fields) chosen by a few selector bits of the word (the kind and the bits
// that select within a kind), with the word's other bits copied into its
// fields. The table is derived once from the decoder itself: for each
// selector value the record of the word with no other bit set, then for each
// other bit of the word the one record bit that it sets. Bits that keep their
// distance on the way (a field, or fields that happen to line up) are one
// move: a rotation of the word and a mask. A record is then a few rotations,
// masks and its stores, the same instructions for every kind. Where the record
// layout or the decoder does not allow that (a record that is not 12 to 20
// trivially copyable bytes, a bit that lands in two places, more moves than a
// row holds, a bit of the word's upper half that lands in bytes 8-11 anywhere
// but in its own place there), the table reports itself unusable and the
// decoder serves.

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <new>
#include <type_traits>
#include <vector>

#include "util/AppendDecoded.h"

namespace util {

namespace detail {

// The bytes of a record of 12, 16 or 20 bytes as the few words that store
// them: bytes 0-7, bytes 8-15 (or 8-11) and bytes 16-19.
template <std::size_t Size>
struct RecordImage;

template <>
struct [[gnu::packed]] RecordImage<12> {
  std::uint64_t low;
  std::uint32_t high;
  bool operator==(const RecordImage&) const = default;
};

template <>
struct RecordImage<16> {
  std::uint64_t low;
  std::uint64_t high;
  bool operator==(const RecordImage&) const = default;
};

template <>
struct [[gnu::packed]] RecordImage<20> {
  std::uint64_t low;
  std::uint64_t high;
  std::uint32_t tail;
  bool operator==(const RecordImage&) const = default;
};

}  // namespace detail

// The records of `Record` chosen by the `SelectorBits` bits of a 64-bit word
// from bit `SelectorLow` up.
template <class Record, unsigned SelectorLow, unsigned SelectorBits>
class OutputWordTable {
 public:
  static constexpr std::size_t selectorCount = std::size_t{1} << SelectorBits;
  static_assert(SelectorLow + SelectorBits <= 64 && SelectorBits <= 8, "a selector of at most 8 bits");

  static constexpr bool layoutAllows =
      (sizeof(Record) == 12 || sizeof(Record) == 16 || sizeof(Record) == 20) &&
      std::is_trivially_copyable_v<Record> && std::endian::native == std::endian::little;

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

  // The record's bytes as the words that store them.
  using Image = detail::RecordImage<sizeof(Record)>;

  // The record of a word; only when usable().
  [[gnu::always_inline]] Record decode(std::uint64_t word) const {
    return std::bit_cast<Record>(image(word));
  }

  // The same as its image.
  [[gnu::always_inline]] Image image(std::uint64_t word) const {
    return fromRow(rows_[(word >> SelectorLow) & (selectorCount - 1)], word);
  }

 private:
  // The record's bits as three words: bytes 0-7, 8-15 and 16-19 (where a
  // variant keeps its index, the same for every word of a selector value).
  using Bits = std::array<std::uint64_t, 3>;

  static constexpr std::size_t rotatedMoves = 3;

  // 64 bytes, so that a row is one cache line found with one shift.
  struct Row {
    // The record of the selector alone.
    std::uint64_t low;
    std::uint64_t high;
    // Word bits that keep their place in bytes 0-7 (a timestamp in bytes 4-7,
    // a value in the low bits).
    std::uint64_t inPlace;
    // Word bits 32-63 that move to bytes 8-11 (a timestamp after an 8-byte
    // record).
    std::uint64_t upperToHigh;
    // Word bits rotated into bytes 0-7. A move with mask 0 (as
    // value-initialised) does nothing.
    std::array<std::uint64_t, rotatedMoves> masks;
    std::uint32_t tail;
    std::array<std::uint8_t, rotatedMoves> rotations;
  };
  static_assert(sizeof(Row) == 64);

  // Fills the stack beneath the caller's frame. Unoptimised code builds a
  // record in temporaries and copies their padding too; builtOver, called
  // next, and the decoder it calls find their temporaries in this area, so
  // their padding holds the fill rather than whatever an earlier call left
  // there.
  [[gnu::noinline]] static void paintStack(unsigned char fill) {
    unsigned char area[8192];
    std::memset(area, fill, sizeof area);
    asm volatile("" : : "r"(area) : "memory");
  }

  // Its own frame, with the temporaries of the record's construction, lies in
  // the area its caller painted.
  template <class Decode>
  [[gnu::noinline]] static Bits builtOver(const Decode& decode, std::uint64_t word, unsigned char fill) {
    alignas(Record) unsigned char storage[sizeof(Record)];
    std::memset(storage, fill, sizeof storage);
    // The fill must stand: the record's constructor need not write its padding.
    asm volatile("" : : "r"(storage) : "memory");
    ::new (static_cast<void*>(storage)) Record(decode(word));
    Bits bits{};
    std::memcpy(bits.data(), storage, sizeof storage);
    return bits;
  }

  // The bits of a word's record with its padding cleared. Padding keeps
  // whatever the memory held, so the record is built over zeros and over ones
  // (its storage and the stack its temporaries take), and the bits that
  // differ are padding.
  template <class Decode>
  static Bits recordBits(const Decode& decode, std::uint64_t word) {
    paintStack(0x00);
    const Bits zeros = builtOver(decode, word, 0x00);
    paintStack(0xFF);
    const Bits ones = builtOver(decode, word, 0xFF);
    Bits bits;
    for (std::size_t k = 0; k < bits.size(); ++k) bits[k] = zeros[k] & ~(zeros[k] ^ ones[k]);
    return bits;
  }

  static Bits bitsOf(const Record& record) {
    Bits bits{};
    std::memcpy(bits.data(), &record, sizeof record);
    return bits;
  }

  // Adds record bit `to` of bytes 0-7, set by word bit `from`, to the move
  // that keeps it in place, to the move with the same rotation, or to a free
  // move. False when all are taken.
  static bool addMove(Row& row, unsigned from, unsigned to) {
    const std::uint64_t target = std::uint64_t{1} << to;
    if (from == to) {
      row.inPlace |= target;
      return true;
    }
    const auto rotation = static_cast<std::uint8_t>((to - from) & 63);
    for (std::size_t m = 0; m < rotatedMoves; ++m) {
      if (row.masks[m] == 0 || row.rotations[m] == rotation) {
        row.masks[m] |= target;
        row.rotations[m] = rotation;
        return true;
      }
    }
    return false;
  }

  // Word bit `from` of the upper half to record bit `to` of bytes 8-11.
  static bool addUpperMove(Row& row, unsigned from, unsigned to) {
    if (from != to + 32) return false;
    row.upperToHigh |= std::uint64_t{1} << to;
    return true;
  }

  static constexpr bool isSelectorBit(unsigned bit) {
    return bit >= SelectorLow && bit < SelectorLow + SelectorBits;
  }

  template <class Decode>
  static bool derive(Row& row, std::size_t selector, const Decode& decode) {
    const std::uint64_t base = std::uint64_t{selector} << SelectorLow;
    const Bits blank = recordBits(decode, base);
    row.low = blank[0];
    row.high = blank[1];
    row.tail = static_cast<std::uint32_t>(blank[2]);
    for (unsigned bit = 0; bit < 64; ++bit) {
      if (isSelectorBit(bit)) continue;
      const Bits moved = recordBits(decode, base | std::uint64_t{1} << bit);
      Bits change;
      int changed = 0;
      for (std::size_t k = 0; k < moved.size(); ++k) {
        change[k] = moved[k] ^ blank[k];
        // Set by the word's bit rather than cleared.
        if ((change[k] & ~moved[k]) != 0) return false;
        changed += std::popcount(change[k]);
      }
      if (changed == 0) continue;
      if (changed != 1) return false;
      const bool added = change[0] != 0   ? addMove(row, bit, std::countr_zero(change[0]))
                         : change[1] != 0 ? addUpperMove(row, bit, std::countr_zero(change[1]))
                                          : false;
      if (!added) return false;
    }
    // The moves compose: words with many bits set decode as the table says.
    for (const std::uint64_t pattern :
         {~std::uint64_t{0}, std::uint64_t{0x5555'5555'5555'5555}, std::uint64_t{0xAAAA'AAAA'AAAA'AAAA},
          std::uint64_t{0x0123'4567'89AB'CDEF}}) {
      const std::uint64_t word = (pattern & ~(std::uint64_t{selectorCount - 1} << SelectorLow)) | base;
      if (recordBits(decode, word) != bitsOf(std::bit_cast<Record>(fromRow(row, word)))) return false;
    }
    return true;
  }

  [[gnu::always_inline]] static Image fromRow(const Row& row, std::uint64_t word) {
    std::uint64_t low = row.low | (word & row.inPlace);
    for (std::size_t m = 0; m < rotatedMoves; ++m) low |= std::rotl(word, row.rotations[m]) & row.masks[m];
    const std::uint64_t high = row.high | (word >> 32 & row.upperToHigh);
    if constexpr (sizeof(Record) == 12) {
      return Image{low, static_cast<std::uint32_t>(high)};
    } else if constexpr (sizeof(Record) == 16) {
      return Image{low, high};
    } else {
      return Image{low, high, row.tail};
    }
  }

  std::array<Row, selectorCount> rows_{};
  bool usable_ = false;
};

// The little-endian 64-bit word at `bytes`.
[[gnu::always_inline]] inline std::uint64_t loadLittleEndian64(const std::uint8_t* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  return word;
}

namespace detail {

// The records of the 8-byte words from `at` on, as a range for the vector's
// insert: an iterator is a word's address and a decoder of one pointer.
// Sixteen trivially copyable bytes go to the insert in two registers; a larger
// iterator goes through the stack at every call, which costs more than
// decoding a packet of 32 words. It has what the insert uses: its category
// tells the insert that the distance is one subtraction.
template <class Decode>
class WordIterator {
 public:
  static_assert(sizeof(Decode) <= sizeof(void*) && std::is_trivially_copyable_v<Decode>,
                "a word's decoder is at most one pointer");
  using iterator_category = std::random_access_iterator_tag;
  using difference_type = std::ptrdiff_t;
  using value_type = std::remove_cvref_t<std::invoke_result_t<const Decode&, std::uint64_t>>;
  using pointer = void;
  using reference = value_type;

  // The bytes of a word.
  static constexpr difference_type stride = 8;

  WordIterator(const std::uint8_t* at, const Decode& decode) : at_(at), decode_(decode) {}

  [[gnu::always_inline]] value_type operator*() const { return decode_(loadLittleEndian64(at_)); }
  WordIterator& operator++() {
    at_ += stride;
    return *this;
  }
  // Compiled into the insert's advance but never called.
  WordIterator& operator--() {
    at_ -= stride;
    return *this;
  }
  // Called with 0 only: the insert appends at the end.
  WordIterator& operator+=(difference_type n) {
    at_ += stride * n;
    return *this;
  }
  friend difference_type operator-(const WordIterator& a, const WordIterator& b) {
    return (a.at_ - b.at_) / stride;
  }
  friend bool operator==(const WordIterator& a, const WordIterator& b) { return a.at_ == b.at_; }

 private:
  const std::uint8_t* at_;
  Decode decode_;
};

// Appends the records of the words from `first` to `last`, each constructed
// once in its place.
template <class Record, class Decode>
[[gnu::always_inline]] inline void appendWords(std::vector<Record>& out, const std::uint8_t* first,
                                               const std::uint8_t* last, const Decode& decode) {
  out.insert(out.end(), WordIterator<Decode>(first, decode), WordIterator<Decode>(last, decode));
}

}  // namespace detail

// Appends the records of `count` little-endian 8-byte words from `payload`:
// words of the chip's common kind (IsCommon, told by the selector bits) on
// their own short way, the others through the table. The common kind's record
// is the first eight bytes that CommonLow gives, then the word's upper half
// (the chip's time) and zeros: the short way serves only where the table's
// record of `commonBlank` (the common kind with every field zero) agrees field
// by field (Record's ==), and the table serves alone otherwise. Where the
// table declined its decoder, every word goes through that decoder (decode).
// Which way a word takes never changes its record's fields. IsCommon and CommonLow are stateless (lambdas
// without captures), so that a word's decoder is one pointer. Returns whether every word took the short way,
// that is, every record is of the common kind (true for no words): a caller that looks for rare kinds among
// the records can then leave them be.
//
// A running chip sends its common kind in long runs, where the branch between
// the two ways is predicted. Where many words are of other kinds, the branch
// is mispredicted at every change of kind, or the table's moves, inlined
// beside the short way, run short of registers: such words are decoded
// through the table alone. The words go in blocks, each block the way its
// predecessor calls for, judged from words already in the cache (sampling a
// block ahead would wait for memory once a block): after a block on both
// ways, the table alone if more than three in eight of its words took the
// table (counted on the table's side of the branch); after a block through
// the table alone, both ways again if 14 of 16 of its words, one in sixteen,
// are of the common kind.
template <class Record, unsigned SelectorLow, unsigned SelectorBits, class IsCommon, class CommonLow,
          class Decode>
bool appendThroughTable(std::vector<Record>& out, const std::uint8_t* payload, std::size_t count,
                        const OutputWordTable<Record, SelectorLow, SelectorBits>& table, IsCommon,
                        std::uint64_t commonBlank, CommonLow, Decode decode) {
  static_assert(std::is_empty_v<IsCommon> && std::is_default_constructible_v<IsCommon> &&
                    std::is_empty_v<CommonLow> && std::is_default_constructible_v<CommonLow>,
                "the common kind's test and its first eight bytes are stateless");
  constexpr std::size_t block = 256;
  constexpr std::size_t sampleStride = 16;
  constexpr unsigned commonSamplesForShortWay = 14;
  using Table = OutputWordTable<Record, SelectorLow, SelectorBits>;
  using Image = typename Table::Image;
  if (!table.usable()) {
    appendDecoded(out, count,
                  [payload, decode](std::size_t k) { return decode(loadLittleEndian64(payload + 8 * k)); });
    return count == 0;
  }
  const Table* rows = &table;
  const auto tableAlone = [rows](std::uint64_t word) { return rows->decode(word); };
  // The words of a block on both ways that took the table; reached through
  // one pointer, so that the decoder stays one pointer too. Only the table's
  // side of the branch touches it.
  struct BothWays {
    const Table* rows;
    std::size_t others;
  } bothWays{rows, 0};
  // Both ways end in the record's image, so that they share its stores
  // rather than meet in a copy of two differently built records.
  const auto spikesShort = [context = &bothWays](std::uint64_t word) {
    Image image{};
    if (IsCommon{}(word)) [[likely]] {
      image.low = CommonLow{}(word);
      image.high = word >> 32;
    } else {
      image = context->rows->image(word);
      ++context->others;
    }
    return std::bit_cast<Record>(image);
  };
  // Compared as records, field by field, not as bytes: the table's rows hold
  // the record's padding as the decoder's temporaries left it, where a
  // compiler may leave bytes that neither fill of the derivation reaches, and
  // the short way's image has zero padding.
  const bool shortWay = std::bit_cast<Record>(table.image(commonBlank)) == std::bit_cast<Record>(Image{});
  bool throughTable = !shortWay;
  bool allShort = true;
  for (std::size_t first = 0; first < count; first += block) {
    const std::size_t size = std::min(count - first, block);
    const std::uint8_t* words = payload + 8 * first;
    // The last block calls for nothing (a packet's words are one block).
    const bool last = first + size == count;
    if (throughTable) {
      detail::appendWords(out, words, words + 8 * size, tableAlone);
      allShort = false;
      if (!shortWay || last) continue;
      unsigned commonSamples = 0;
      for (std::size_t k = 0; k < block; k += sampleStride) {
        commonSamples += IsCommon{}(loadLittleEndian64(words + 8 * k));
      }
      throughTable = commonSamples < commonSamplesForShortWay;
    } else {
      detail::appendWords(out, words, words + 8 * size, spikesShort);
      throughTable = 8 * bothWays.others > 3 * size;
      allShort = allShort && bothWays.others == 0;
      bothWays.others = 0;
    }
  }
  return allShort;
}

}  // namespace util
