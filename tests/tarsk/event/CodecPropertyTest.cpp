// Seeded property loops over the tarsk codec: every input event whose fields
// fit their places encodes and decodes back to itself, every input word
// decodes to an event whose word decodes the same, and every monitor word
// decodes to the record its kind selects.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <variant>

#include "tarsk/event/Events.h"

namespace tarsk::event {
namespace {

constexpr int rounds = 20000;

class Generator {
 public:
  explicit Generator(std::uint64_t seed) : engine_(seed) {}
  std::uint64_t bits(unsigned count) { return engine_() & ((std::uint64_t{1} << count) - 1); }
  std::uint64_t word() { return engine_(); }
  bool coin() { return bits(1) != 0; }
  // Layers of the memory words: 0 to 11.
  std::uint8_t memoryLayer() { return static_cast<std::uint8_t>(engine_() % 12); }

  InputEvent fittingEvent() {
    const auto u8 = [this](unsigned n) { return static_cast<std::uint8_t>(bits(n)); };
    const auto u32 = [this](unsigned n) { return static_cast<std::uint32_t>(bits(n)); };
    switch (engine_() % 9) {
      case 0:
        return RouterEvent{u8(4), static_cast<std::uint16_t>(bits(10)), u8(7), u8(7)};
      case 1:
        return KillSensorPixel{u8(7), u8(7)};
      case 2:
        return ResetSensorPixel{};
      case 3:
        return WriteNeuronValue{memoryLayer(), u32(18), coin(), static_cast<std::int16_t>(bits(16))};
      case 4:
        return ReadNeuronValue{memoryLayer(), u32(18), u8(5)};
      case 5:
        return WriteWeightValue{memoryLayer(), u32(21), coin(), static_cast<std::int8_t>(bits(8))};
      case 6:
        return ReadWeightValue{memoryLayer(), u32(21), u8(8)};
      case 7:
        return WriteBiasValue{memoryLayer(), u32(10), coin(), static_cast<std::int16_t>(bits(16))};
      default:
        return ReadBiasValue{memoryLayer(), u32(10), u8(5)};
    }
  }

 private:
  std::mt19937_64 engine_;
};

TEST(CodecPropertyTest, FittingInputEventsEncodeAndDecodeBackToThemselves) {
  Generator generate(29);
  for (int k = 0; k < rounds; ++k) {
    const InputEvent event = generate.fittingEvent();
    const std::uint64_t word = encodeInputInterfaceEvent(event);
    ASSERT_EQ(decodeInputEvent(word, false), event) << std::hex << word;
  }
}

TEST(CodecPropertyTest, EveryInputWordDecodesToAnEventWhoseWordDecodesTheSame) {
  Generator generate(30);
  for (int k = 0; k < rounds; ++k) {
    const std::uint64_t word = generate.word();
    const InputEvent event = decodeInputEvent(word, false);
    ASSERT_LE(event.index(), 9u);
    ASSERT_EQ(decodeInputEvent(encodeInputInterfaceEvent(event), false), event) << std::hex << word;
    // The flag matters only to router words.
    if (((word >> 38) & 7) != 6) ASSERT_EQ(decodeInputEvent(word, true), event) << std::hex << word;
  }
}

TEST(CodecPropertyTest, EveryMonitorWordDecodesToTheRecordItsKindSelects) {
  Generator generate(31);
  for (int k = 0; k < rounds; ++k) {
    const std::uint64_t word = generate.word();
    const std::uint64_t kind = (word >> 24) & 0xF;
    const OutputEvent event = decodeOutputEvent(word);
    const std::size_t expected = kind <= 8 ? 0 : kind <= 10 ? 1 : kind <= 12 ? 2 : kind - 10;
    ASSERT_EQ(event.index(), expected) << std::hex << word;
    // Every monitor record keeps the chip time.
    std::visit(
        [&](const auto& e) {
          if constexpr (requires { e.timestamp; }) ASSERT_EQ(e.timestamp, word >> 32);
        },
        event);
  }
}

}  // namespace
}  // namespace tarsk::event
