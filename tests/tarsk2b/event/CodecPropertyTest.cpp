// Seeded property loops over the event codecs: every input event whose fields
// fit their words encodes and decodes back to itself, random read entries
// always decode to the record their kind selects, and random word streams
// either decode or are refused with one of the decoder's own messages.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "tarsk2b/event/InputWords.h"
#include "tarsk2b/event/OutputDecoding.h"

namespace tarsk2b::event {
namespace {

// Source of random test data with a fixed seed, so a failing round comes back on the next run. All
// helpers draw from one engine, which means that an added, removed or reordered draw changes
// everything generated after it.
class Generator {
 public:
  explicit Generator(std::uint64_t seed) : engine_(seed) {}

  // Keeps the low count bits, for example bits(3) gives 0 to 7. The count must stay below 64 for
  // the shift, and no more than 32 bits survive the conversion to unsigned.
  unsigned bits(unsigned count) { return static_cast<unsigned>(engine_() & ((1ull << count) - 1)); }
  std::uint64_t word64() { return engine_(); }
  bool coin() { return bits(1) != 0; }

  // A CNN layer field that names no other command: 0 to 15 but 10, 12 and 14.
  std::uint8_t memoryLayer() {
    static constexpr std::array<std::uint8_t, 13> layers{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 13, 15};
    return layers[engine_() % layers.size()];
  }

  // Router layers 0 to 15 but 13, the sensor-event address.
  std::uint8_t routerLayer() {
    // Folding 13 onto 0 uses one draw for each call, at the price of making 0 twice as likely as
    // the other layers.
    const auto layer = static_cast<std::uint8_t>(bits(4));
    return layer == 13 ? 0 : layer;
  }

  // Each width given to u8, u16 or bits is the size of that field in the encoded words. A wider
  // draw could lose its top bits in encoding and fail the round trip. The draws inside braces run
  // from left to right, so the sequence does not depend on the compiler.
  InputEvent event() {
    const auto u8 = [this](unsigned count) { return static_cast<std::uint8_t>(bits(count)); };
    const auto u16 = [this](unsigned count) { return static_cast<std::uint16_t>(bits(count)); };
    switch (engine_() % 16) {
      case 0:
        // Few layers and features, so that runs share and change pointers.
        return RouterEvent{static_cast<std::uint8_t>(routerLayer() & 1), u16(1), u8(7), u8(7)};
      case 1:
        // The last field stays 0 because that is what the decoder returns there. A random value
        // would not come back.
        return DvsEvent{coin(), u8(8), u8(8), 0};
      case 2:
        return KillSensorPixel{u8(7), u8(7)};
      case 3:
        return ResetSensorPixel{u8(7), u8(7)};
      case 4:
        // Converting all 16 random bits to a signed value covers negative numbers too, for example
        // 0xFFFF becomes -1.
        return WriteNeuronValue{memoryLayer(), bits(16), coin(), static_cast<std::int16_t>(u16(16))};
      case 5:
        return ReadNeuronValue{memoryLayer(), bits(16), u8(5)};
      case 6:
        return WriteWeightValue{memoryLayer(), bits(16), coin(), static_cast<std::int8_t>(u8(8))};
      case 7:
        return ReadWeightValue{memoryLayer(), bits(16), u8(8)};
      case 8:
        return WriteBiasValue{memoryLayer(), bits(10), coin(), static_cast<std::int16_t>(u16(16))};
      case 9:
        return ReadBiasValue{memoryLayer(), bits(10), u8(5)};
      case 10:
        return WriteRegisterValue{u8(4), u8(2), u8(4), u16(8)};
      case 11:
        return ReadRegisterValue{u8(4), u8(2), u8(4)};
      case 12:
        return WriteMemoryValue{u8(2), u8(2), u8(4), u8(2), u16(13), u16(9)};
      case 13:
        return ReadMemoryValue{u8(2), u8(2), u8(4), u8(2), u16(13)};
      case 14:
        return WriteFilterValue{u8(7), u8(7), u16(16)};
      default:
        return ReadFilterValue{u8(7), u8(7)};
    }
  }

  // Mostly well-formed words of every kind, and now and then the exact lock
  // and run-end words, so that the parsers get past their first word.
  std::uint64_t inputWord() {
    static constexpr std::array<std::uint64_t, 8> exact{0xE5800, 0xE4800, 0xE4000, 0xE6000,
                                                        0x40300, 0x40380, 0x23400, 0x40288};
    // One word in eight on average is taken from the table. The index bits(3) runs from 0 to 7, so
    // the table has to keep exactly eight entries or this draw must change with it.
    if (bits(3) == 0) return exact[bits(3)];
    // Three random bits above 17 random ones give a 20-bit word, so every value of the top field
    // turns up.
    return std::uint64_t{bits(3)} << 17 | bits(17);
  }

 private:
  std::mt19937_64 engine_;
};

// States the decoder's choice a second time, as the index of the alternative in OutputEvent.
// Reordering that variant means changing these numbers. For example, 0x2A00000 has kind 10 and the
// value 4 in bits 19 to 21, which gives alternative 12.
std::size_t expectedAlternative(std::uint64_t entry) {
  const unsigned kind = (entry >> 22) & 0xF;
  const bool bit21 = ((entry >> 21) & 1) != 0;
  if (kind <= 9) return 0;
  if (kind == 10) {
    switch ((entry >> 19) & 7) {
      case 0:
        return 1;
      case 4:
        return 12;
      case 6:
        return 11;
      default:
        return 13;
    }
  }
  if (kind == 11) return 2;
  // Kind 12 is split by bit 21: when the bit is clear, the entry belongs to the same alternative
  // as kind 11.
  if (kind == 12) return bit21 ? 3 : 2;
  if (kind == 13) return 4;
  if (kind == 14) return 5;
  return bit21 ? 10 : 6;
}

TEST(CodecPropertyTest, EveryInputEventEncodesAndDecodesBack) {
  Generator generate(0x7A25C2B);
  for (int round = 0; round < 2000; ++round) {
    // Lengths cycle from 1 to 40. Sequences matter because neighbouring router events may share a
    // pointer, which a test of single events would not exercise.
    std::vector<InputEvent> events(1 + round % 40);
    for (auto& event : events) event = generate.event();
    const auto decoded = decodeInputInterfaceEvents(encodeInputInterfaceEvents(events));
    ASSERT_TRUE(decoded == events) << "round " << round;
  }
}

// The two 7-bit coordinates are read back as two 8-bit ones. Joined, 0x21 and 0x05 form 0x21*128+5
// = 0x1085, which splits into 0x10 and 0x85. This is why the generator keeps 13 out of its router
// events.
TEST(CodecPropertyTest, RouterLayerThirteenIsTheSensorEventAddress) {
  const auto decoded =
      decodeInputInterfaceEvents(encodeInputInterfaceEvents({RouterEvent{13, 0, 0x21, 0x05}}));
  EXPECT_TRUE((decoded == std::vector<InputEvent>{DvsEvent{false, 0x10, 0x85, 0}}));
}

TEST(CodecPropertyTest, EveryReadEntryDecodesToTheRecordOfItsKind) {
  Generator generate(0x5EED);
  for (int round = 0; round < 200000; ++round) {
    const std::uint64_t entry = generate.word64();
    const OutputEvent event = decodeOutputEvent(entry);
    // The index is compared before the timestamps, which can be checked only for the alternatives
    // that the event really holds. The upper 32 bits of the entry must come through unchanged.
    ASSERT_EQ(event.index(), expectedAlternative(entry)) << std::hex << entry;
    const auto timestamp = static_cast<std::uint32_t>(entry >> 32);
    if (const auto* spike = std::get_if<Spike>(&event)) ASSERT_EQ(spike->timestamp, timestamp);
    if (const auto* dvs = std::get_if<DvsEvent>(&event)) ASSERT_EQ(dvs->timestamp, timestamp);
  }
}

TEST(CodecPropertyTest, PayloadDecodesAsItsEntriesOneByOne) {
  Generator generate(0xBA5E);
  // The five bytes after the last full entry test the tail: four of them form one more entry, and
  // the fifth is ignored.
  std::vector<std::uint8_t> payload(8 * 4096 + 5);
  for (auto& byte : payload) byte = static_cast<std::uint8_t>(generate.bits(8));
  // The element already in the list shows that decoding appends and does not clear. It also
  // explains the offset of one in the comparison below.
  std::vector<OutputEvent> events{ReadoutValue{1}};
  decodeOutputEntries(payload.data(), payload.size(), events);
  ASSERT_EQ(events.size(), 1u + 4096 + 1);
  for (std::size_t k = 0; k < 4097; ++k) {
    std::uint64_t entry = 0;
    // Entries are assembled with the lowest byte first. The last one gets only four bytes, so its
    // upper half, the timestamp part, stays zero.
    for (std::size_t b = 0; b < (k < 4096 ? 8u : 4u); ++b)
      entry |= std::uint64_t{payload[8 * k + b]} << (8 * b);
    ASSERT_TRUE(events[k + 1] == decodeOutputEvent(entry)) << k;
  }
}

TEST(CodecPropertyTest, RandomWordStreamsDecodeOrAreRefusedWithTheirMessage) {
  std::set<std::string> messages{
      "Expected top level command in raw event stream",
      "Unexpected end of events stream when parsing router event",
      "Expected pointer word when parsing RouterEvent",
      "Expected data word when parsing RouterEvent",
      "Expected clear pointer lock and clear command lock both = 0 word when parsing RouterEvent",
      "Expected clear pointer lock and clear command lock both = 1 word when parsing RouterEvent",
      "Expected data word",
      "Unexpected end of events stream when parsing DVS event",
      "Expected pointer word when parsing DVS event",
      "Expected pointer word to DVS layer when parsing DVS event",
      "Expected data word when parsing DvsEvent",
      "Expected clear pointer lock and clear command lock both = 0 word when parsing DvsEvent",
      "Expected clear pointer lock and clear command lock both = 1 word when parsing DVS event",
      "Expected data word when parsing DVS event",
      "Unexpected end of events stream when parsing sensor config event",
      "Expected data word when parsing sensor config event",
      "Expected clear pointer lock and clear command lock both = 1 word when parsing sensor config event",
      "Expected clear pointer lock and clear command lock both = 0 word when parsing sensor config event",
      "Unexpected end of events stream when parsing sync register event",
      "Unexpected end of events stream when parsing sync memory event",
      "Expected a synchronous readwrite event or a clear mem_en reg_en event when parsing synchronous events",
      "Expected memory read address event when parsing synchronous memory read sequence",
      "Expected memory write address event when parsing synchronous memory write sequence",
      "Expected memory write data event when parsing synchronous memory write sequence",
  };
  // These eight groups share three message patterns, which adds 24 texts to the set. They are
  // stored without the newline that the decoder puts at the end.
  for (const char* group : {"neuron write", "neuron read", "weight write", "weight read", "bias write",
                            "bias read", "filter write", "filter read"}) {
    for (const char* what : {"Unexpected end of events stream when parsing ",
                             "Expected pointer word when parsing ", "Expected data word when parsing "}) {
      messages.insert(std::string(what) + group + " event");
    }
  }
  Generator generate(0xF00D);
  int decoded = 0;
  for (int round = 0; round < 20000; ++round) {
    std::vector<std::uint64_t> words(generate.bits(4));
    for (auto& word : words) word = generate.inputWord();
    try {
      decodeInputInterfaceEvents(words);
      // Reached only when decoding did not throw. Exceptions of a type other than runtime_error
      // are not caught here, so they fail the test instead of passing as a refusal.
      ++decoded;
    } catch (const std::runtime_error& error) {
      std::string message = error.what();
      ASSERT_FALSE(message.empty());
      // The newline is part of the decoder's message and is required before it is cut off for the
      // lookup.
      ASSERT_EQ(message.back(), '\n');
      message.pop_back();
      ASSERT_TRUE(messages.count(message) == 1) << message;
    }
  }
  // Without this, a decoder that refused every stream with a known message would pass.
  EXPECT_GT(decoded, 0);
}

}  // namespace
}  // namespace tarsk2b::event
