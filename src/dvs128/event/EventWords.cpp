/*
 * Packs input events into 64-bit words and unpacks input, sensor, filter-value and register-value
 * words. encodeInputInterfaceEvent visits the variant, and the overload for the held record places
 * its fields after a range check and adds head and flag bits where it has them. The decoders share
 * xOf, yOf and counterOf, so a pixel address and a counter have the same place in both directions.
 */
#include "dvs128/event/EventWords.h"

#include <stdexcept>
#include <variant>

#include "chipkit/BitField.h"

namespace dvs128::event {

namespace {

// Input-word heads, bits 40-41.
constexpr std::uint64_t PixelHead = 2;
constexpr std::uint64_t FilterHead = 3;
constexpr unsigned HeadShift = 40;

constexpr unsigned ResetFlag = 14;        // pixel words: reset, not kill
constexpr unsigned FilterWriteFlag = 33;  // filter words: write, not read
// Directly above the counter's bits 15 to 30, so flag and count cannot overlap.
constexpr unsigned PreviousFlag = 31;     // filter values: previous, not current

// Filter-value words carry 7 in bits 38-41.
constexpr std::uint64_t FilterValueType = 7;
constexpr unsigned FilterValueTypeShift = 38;

using chipkit::bits;

std::uint64_t place(std::uint64_t value, unsigned low, unsigned count, const char* record, const char* name) {
  return chipkit::placeField(value, low, count, record, name, "its input word");
}

// x takes bits 0 to 6 and y bits 7 to 13, so each must be at most 127: y 5, x 3 gives 5 * 128 + 3
// = 643, or 0x283.
std::uint64_t pixel(std::uint8_t y, std::uint8_t x, const char* record) {
  return place(x, 0, 7, record, "x") | place(y, 7, 7, record, "y");
}

constexpr std::uint8_t xOf(std::uint64_t word) { return static_cast<std::uint8_t>(bits(word, 0, 7)); }
constexpr std::uint8_t yOf(std::uint64_t word) { return static_cast<std::uint8_t>(bits(word, 7, 7)); }
constexpr std::uint16_t counterOf(std::uint64_t word) {
  return static_cast<std::uint16_t>(bits(word, 15, 16));
}

struct InputWord {
  std::uint64_t operator()(const WriteRegisterValue& e) const {
    // data is a 16-bit field but has 8 bits here, so 256 raises instead of losing its top bit.
    // Index 5 with data 0x12 gives 0x50012.
    return place(e.index, 16, 6, "WriteRegisterValue", "index") |
           place(e.data, 0, 8, "WriteRegisterValue", "data");
  }
  std::uint64_t operator()(const ReadRegisterValue& e) const {
    return place(e.index, 0, 6, "ReadRegisterValue", "index");
  }
  std::uint64_t operator()(const KillSensorPixel& e) const {
    return PixelHead << HeadShift | pixel(e.y, e.x, "KillSensorPixel");
  }
  std::uint64_t operator()(const ResetSensorPixel& e) const {
    // Shifts bind tighter than |, so no parentheses are needed: y 5, x 3 gives 0x20000004283, and
    // without the flag the word would be a kill.
    return PixelHead << HeadShift | std::uint64_t{1} << ResetFlag | pixel(e.y, e.x, "ResetSensorPixel");
  }
  std::uint64_t operator()(const WriteFilterValue& e) const {
    return FilterHead << HeadShift | std::uint64_t{1} << FilterWriteFlag |
           place(e.counterData, 15, 16, "WriteFilterValue", "counterData") |
           pixel(e.y, e.x, "WriteFilterValue");
  }
  std::uint64_t operator()(const ReadFilterValue& e) const {
    return FilterHead << HeadShift | pixel(e.y, e.x, "ReadFilterValue");
  }
};

}  // namespace

std::uint64_t encodeInputInterfaceEvent(InputEvent event) { return std::visit(InputWord{}, event); }

InputEvent decodeInputEvent(std::uint64_t word) {
  switch (bits(word, HeadShift, 2)) {
    case FilterHead:
      if (bits(word, FilterWriteFlag, 1) != 0) return WriteFilterValue{counterOf(word), yOf(word), xOf(word)};
      return ReadFilterValue{yOf(word), xOf(word)};
    case PixelHead:
      if (bits(word, ResetFlag, 1) != 0) return ResetSensorPixel{yOf(word), xOf(word)};
      return KillSensorPixel{yOf(word), xOf(word)};
    default:
      throw std::runtime_error("unknown input event head");
  }
}

// The timestamp fills the upper 32 bits, which leaves no type field in bits 38-41 to check; the
// caller must know that the word is a sensor event.
OutputEvent decodeDvsEvent(std::uint64_t word) {
  return DvsEvent{static_cast<std::uint8_t>(bits(word, 24, 4)), bits(word, 14, 1) != 0, yOf(word), xOf(word),
                  static_cast<std::uint32_t>(bits(word, 32, 32))};
}

OutputEvent decodeFilterValueEvent(std::uint64_t word) {
  if (bits(word, FilterValueTypeShift, 4) != FilterValueType) {
    throw std::runtime_error("event is not filter value");
  }
  if (bits(word, PreviousFlag, 1) != 0) return FilterValuePrevious{counterOf(word), yOf(word), xOf(word)};
  return FilterValueCurrent{counterOf(word), yOf(word), xOf(word)};
}

// Same places as the encoder gives a register write: index from bit 16, data in bits 0 to 7.
OutputEvent decodeRegisterValueEvent(std::uint64_t word) {
  return RegisterValue{static_cast<std::uint8_t>(bits(word, 16, 6)),
                       static_cast<std::uint16_t>(bits(word, 0, 8))};
}

}  // namespace dvs128::event
