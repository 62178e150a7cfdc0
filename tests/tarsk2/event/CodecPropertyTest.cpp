// Seeded property loops over the tarsk2 codecs: every input event whose
// fields fit their words encodes and decodes back to itself, and every read
// entry decodes to the record its kind selects.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "tarsk2/event/InputWords.h"
#include "tarsk2/event/OutputDecoding.h"

namespace tarsk2::event {
namespace {

// Draws pseudo-random events and read entries from a seeded engine and runs them through the
// codecs. Generator keeps each field within the width its word carries, so a batch must come back
// unchanged, while expectedAlternative works out the record for an entry from its bits, apart from
// the decoder under test. The seeds are fixed, so a failing round or entry turns up again on the
// next run as long as the order of draws stays the same.
class Generator {
 public:
  explicit Generator(std::uint64_t seed) : engine(seed) {}

  // Keeps the low bits of one draw: bits(7) masks with 0x7F and gives 0 to 127. The count must
  // stay below 64, where the shift would be undefined.
  unsigned bits(unsigned count) { return static_cast<unsigned>(engine() & ((1ull << count) - 1)); }
  std::uint64_t word64() { return engine(); }
  bool coin() { return bits(1) != 0; }

  // Memory layers name no other command: 0 to 15 but 12 and 14.
  std::uint8_t memoryLayer() {
    static constexpr std::array<std::uint8_t, 14> layers{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15};
    return layers[engine() % layers.size()];
  }

  InputEvent event() {
    const auto u8 = [this](unsigned count) { return static_cast<std::uint8_t>(bits(count)); };
    const auto u16 = [this](unsigned count) { return static_cast<std::uint16_t>(bits(count)); };
    // Braced initialisers are evaluated left to right, so the fields draw from the engine in a
    // fixed order. Adding a case changes the modulus and with it every later batch of the seed.
    switch (engine() % 14) {
      case 0:
        // Few layers and features, so that runs share and change pointers.
        return RouterEvent{u8(1), u16(1), u8(7), u8(7)};
      case 1:
        // The sensor's data word has no place for a timestamp and decodes to 0, so another value
        // here would break the round trip.
        return DvsEvent{coin(), u8(8), u8(8), 0};
      case 2:
        return KillSensorPixel{u8(7), u8(7)};
      case 3:
        return ResetSensorPixel{u8(7), u8(7)};
      case 4:
        return WriteNeuronValue{memoryLayer(), bits(16), coin(), static_cast<std::int16_t>(u16(16))};
      case 5:
        return ReadNeuronValue{memoryLayer(), bits(16), u8(5)};
      case 6:
        return WriteWeightValue{memoryLayer(), bits(16), coin(), static_cast<std::int8_t>(u8(8))};
      case 7:
        return ReadWeightValue{memoryLayer(), bits(16), u8(8)};
      case 8:
        // Ten address bits, because decoding a bias write keeps no more than that; a wider address
        // could not come back whole.
        return WriteBiasValue{memoryLayer(), bits(10), coin(), static_cast<std::int16_t>(u16(16))};
      case 9:
        return ReadBiasValue{memoryLayer(), bits(10), u8(5)};
      case 10:
        return WriteRegisterValue{u8(4), u8(2), u8(4), u16(8)};
      case 11:
        return ReadRegisterValue{u8(4), u8(2), u8(4)};
      case 12:
        return WriteMemoryValue{u8(2), u8(2), u8(4), u8(2), u16(13), u16(9)};
      default:
        return ReadMemoryValue{u8(2), u8(2), u8(4), u8(2), u16(13)};
    }
  }

 private:
  std::mt19937_64 engine;
};

// The alternative of the record that a read entry's kind selects.
std::size_t expectedAlternative(std::uint64_t entry) {
  // Bits 22 to 25 hold the kind, and bit 21 splits kinds 12 and 15. The low word 0x031FFFFF has
  // kind 12 with bit 21 clear, which gives index 2.
  const unsigned kind = (entry >> 22) & 0xF;
  const bool bit21 = ((entry >> 21) & 1) != 0;
  if (kind <= 9) return 0;
  if (kind == 10) return 1;
  if (kind == 11) return 2;
  if (kind == 12) return bit21 ? 3 : 2;
  if (kind == 13) return 4;
  if (kind == 14) return 5;
  return bit21 ? 10 : 6;
}

TEST(Tarsk2CodecProperty, EveryInputEventEncodesAndDecodesBack) {
  Generator generate(0x7A25C2);
  for (int round = 0; round < 2000; ++round) {
    // Batch lengths run from 1 to 40, fifty times each, so single events and long mixed batches
    // both occur.
    std::vector<InputEvent> events(1 + round % 40);
    for (auto& event : events) event = generate.event();
    const auto decoded = decodeInputInterfaceEvents(encodeInputInterfaceEvents(events));
    ASSERT_TRUE(decoded == events) << "round " << round;
  }
}

TEST(Tarsk2CodecProperty, EveryReadEntryDecodesToTheRecordOfItsKind) {
  Generator generate(0x5EED2);
  for (int round = 0; round < 100000; ++round) {
    const std::uint64_t entry = generate.word64();
    const OutputEvent event = decodeOutputEvent(entry);
    ASSERT_EQ(event.index(), expectedAlternative(entry)) << std::hex << entry;
    const auto timestamp = static_cast<std::uint32_t>(entry >> 32);
    // A null result means another record, which has no timestamp to compare. For these two it is
    // the upper half of the entry.
    if (const auto* spike = std::get_if<Spike>(&event)) ASSERT_EQ(spike->timestamp, timestamp);
    if (const auto* dvs = std::get_if<DvsEvent>(&event)) ASSERT_EQ(dvs->timestamp, timestamp);
  }
}

}  // namespace
}  // namespace tarsk2::event
