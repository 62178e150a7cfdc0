// Decoding of tarsk2 read entries, the pairing of context-sensitive answers
// with their requests, and the queue of requests that expect answers.

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

#include "tarsk2/event/OutputDecoding.h"

namespace tarsk2::event {
namespace {

// Checks the way from a 64-bit read entry to its record, and from a context-sensitive answer to
// the register or memory value it stands for. Such an answer carries a bare value, so the address
// must come from the request that caused it. That is why the matching tests cover which requests
// of a batch are queued, in what order and how often: one request too many or too few would pair
// later answers with the wrong address.
struct EntryCase {
  const char* name;
  std::uint64_t entry;
  OutputEvent expected;
};

class OutputEntry : public testing::TestWithParam<EntryCase> {};

TEST_P(OutputEntry, DecodesToItsRecord) {
  // The entry is decoded a second time for the message, so that a failure shows the record as
  // text.
  EXPECT_TRUE(decodeOutputEvent(GetParam().entry) == GetParam().expected)
      << std::visit([](const auto& e) { return e.toString(); }, decodeOutputEvent(GetParam().entry));
}

// A payload decodes each entry on a way of its own (spikes apart, the other
// kinds through a table); every record must come out as the entry alone does.
TEST_P(OutputEntry, DecodesToItsRecordInAPayload) {
  std::vector<std::uint8_t> payload;
  // Puts the low byte first, the order in which the payload is read: 0x0000000502345678 becomes 78
  // 56 34 02 05 00 00 00.
  for (int b = 0; b < 8; ++b) payload.push_back(static_cast<std::uint8_t>(GetParam().entry >> (8 * b)));
  std::vector<OutputEvent> out;
  decodeOutputEntries(payload.data(), payload.size(), out);
  // Has to stop the test on failure, because out[0] is read next.
  ASSERT_EQ(out.size(), 1u);
  EXPECT_TRUE(out[0] == GetParam().expected)
      << std::visit([](const auto& e) { return e.toString(); }, out[0]);
}

// In 0x02345678 the kind is 8, bits 12 to 21 give 0x345, bits 6 to 11 give 0x19 and the low six
// bits 0x38. Kind 9 has seven-bit coordinates instead. In a neuron value the low 16 bits are
// signed, so 0xFFFE is -2, bit 16 is the flag and the address starts at bit 17. Bits 26 to 31 take
// no part, which makes 0xFC000000 an all-zero spike.
INSTANTIATE_TEST_SUITE_P(
    Tarsk2, OutputEntry,
    testing::Values(
        EntryCase{"Zero", 0, Spike{0, 0, 0, 0, 0}},
        EntryCase{"LayerEightSpike", 0x0000000502345678, Spike{8, 0x345, 0x19, 0x38, 5}},
        EntryCase{"SensorSpikeAllBitsSet", 0x00000007027FFFFF, Spike{9, 1, 127, 127, 7}},
        EntryCase{"TypeTenWithFilterBitsIsASensorEvent", 0x0000000902BFFFFF, DvsEvent{true, 127, 127, 9}},
        EntryCase{"TypeElevenNeverMsp", 0x0000000102FFFFFF, InputInterfaceEvent{0xFFFFF, false}},
        EntryCase{"TypeTwelveMsp", 0x00000001031FFFFF, InputInterfaceEvent{0xFFFFF, true}},
        EntryCase{"TypeTwelveMonitor", 0x00000001033FFFFF, S2PMonitorEvent{0xFFFFF}},
        EntryCase{"NeuronValue", 0x000000010347FFFE, NeuronValue{3, true, -2}},
        EntryCase{"BiasValue", 0x0000000103BE8000, BiasValue{31, false, -32768}},
        EntryCase{"WeightValueAllBitsSet", 0x0000000103DFFFFF, WeightValue{255, true, -1}},
        EntryCase{"ContextSensitiveAllBitsSet", 0xFFFFFFFFFFFFFFFF, ContextSensitiveEvent{0x1FFFFF}},
        EntryCase{"HighWordBitsIgnored", 0x00000000FC000000, Spike{0, 0, 0, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ContextSensitiveAnswer, TakesTheRequestsAddressAndTheAnswersWidth) {
  // The answer 0x1F00CD is cut to eight bits, 0xCD, and the 0x55 that the request wrote does not
  // appear in the result.
  EXPECT_TRUE(
      decodeContextSensitiveEvent(ContextSensitiveEvent{0x1F00CD}, WriteRegisterValue{3, 1, 7, 0x55}) ==
      OutputEvent(RegisterValue{3, 1, 7, 0xCD}));
  EXPECT_TRUE(decodeContextSensitiveEvent(ContextSensitiveEvent{0x12}, ReadRegisterValue{12, 0, 14}) ==
              OutputEvent(RegisterValue{12, 0, 14, 0x12}));
  // A memory value is nine bits wide, so 0x3FF comes out as 511.
  EXPECT_TRUE(decodeContextSensitiveEvent(ContextSensitiveEvent{0x3FF}, ReadMemoryValue{2, 1, 5, 3, 0x100}) ==
              OutputEvent(MemoryValue{2, 1, 5, 0x100, 511}));
  // Needs no request, as a readout value has no address; it keeps 21 bits.
  EXPECT_TRUE(decodeContextSensitiveEventAsReadoutEvent(ContextSensitiveEvent{0xFFFFFFFF}) ==
              OutputEvent(ReadoutValue{0x1FFFFF}));
}

// Neuron values come back as entries of their own kind, and a memory write has no answer to pair.
// The decoder must refuse both rather than make up a record.
TEST(ContextSensitiveAnswer, ARequestThatIsNeverAnsweredSoIsRefused) {
  for (const InputEvent& request : {InputEvent{ReadNeuronValue{}}, InputEvent{WriteMemoryValue{}}}) {
    try {
      decodeContextSensitiveEvent(ContextSensitiveEvent{1}, request);
      FAIL() << "answered";
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(
          error.what(),
          "Wrong request type: it was not possible to match ContextSensitiveEvent type to the current "
          "request");
    }
  }
}

// The flag goes in with the batch and comes back as the batch leaves it, so a switch in one batch
// also governs the next.
struct MatchCase {
  const char* name;
  bool flag;
  std::vector<InputEvent> batch;
  bool expectedFlag;
  std::vector<InputEvent> expectedQueue;
};

class RequestMatching : public testing::TestWithParam<MatchCase> {};

TEST_P(RequestMatching, QueuesTheRequestsThatWillBeAnswered) {
  const auto [flag, queue] = assembleRequestToMatchEvents(GetParam().flag, GetParam().batch);
  EXPECT_EQ(flag, GetParam().expectedFlag);
  EXPECT_TRUE(std::vector<InputEvent>(queue.begin(), queue.end()) == GetParam().expectedQueue);
}

// Writes to register 14 of layer 12 move the flag: 0x40 and 0xC0 have bit 6 set and turn it on,
// while 0x3F lacks it and turns it off. The second field, 0 or 2, makes no difference here.
const InputEvent switchOn40 = WriteRegisterValue{12, 0, 14, 0x40};
const InputEvent switchOnC0 = WriteRegisterValue{12, 2, 14, 0xC0};
const InputEvent switchOff = WriteRegisterValue{12, 0, 14, 0x3F};
const InputEvent layer3Write = WriteRegisterValue{3, 0, 1, 9};
const InputEvent registerRead = ReadRegisterValue{3, 0, 1};
const InputEvent memoryRead = ReadMemoryValue{0, 0, 3, 0, 7};

// A register write is queued once if the flag is on before it and once more if it is on after it.
// Hence switching on from off gives one entry, switching on while on gives two, and switching off
// while on gives one. Register and memory reads are queued once while the flag is on; the neuron
// read and the memory write are left out.
INSTANTIATE_TEST_SUITE_P(
    Tarsk2, RequestMatching,
    testing::Values(MatchCase{"SwitchOnFromOff", false, {switchOn40}, true, {switchOn40}},
                    MatchCase{"SwitchOnWhileOn", true, {switchOnC0}, true, {switchOnC0, switchOnC0}},
                    MatchCase{"SwitchOffWhileOn", true, {switchOff}, false, {switchOff}},
                    MatchCase{"SwitchOffWhileOff", false, {switchOff}, false, {}},
                    MatchCase{"MixedBatchWhileOn",
                              true,
                              {layer3Write, registerRead, ReadNeuronValue{}, WriteMemoryValue{}, memoryRead},
                              true,
                              {layer3Write, layer3Write, registerRead, memoryRead}},
                    MatchCase{"NothingWhileOff", false, {layer3Write, registerRead, memoryRead}, false, {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarsk2::event
