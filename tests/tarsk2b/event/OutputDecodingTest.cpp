#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <stdexcept>
#include <vector>

#include "support/TableServes.h"
#include "tarsk2b/event/EventFamily.h"
#include "tarsk2b/event/OutputDecoding.h"
#include "tarsk2b/event/detail/OutputDecoder.h"
#include "util/WordMixes.h"

namespace tarsk2b::event {
namespace {

struct EntryCase {
  std::uint64_t entry;
  OutputEvent expected;
};

class DecodeOutputEventTest : public testing::TestWithParam<EntryCase> {};

TEST_P(DecodeOutputEventTest, DecodesEntryToRecord) {
  const OutputEvent decoded = decodeOutputEvent(GetParam().entry);
  EXPECT_EQ(decoded.index(), GetParam().expected.index());
  EXPECT_TRUE(decoded == GetParam().expected)
      << std::visit([](const auto& e) { return e.toString(); }, decoded);
}

// A payload decodes each entry on a way of its own (spikes apart, the other
// kinds through a table); every record must come out as the entry alone does.
TEST_P(DecodeOutputEventTest, DecodesEntryToRecordInAPayload) {
  std::vector<std::uint8_t> payload;
  for (int b = 0; b < 8; ++b) payload.push_back(static_cast<std::uint8_t>(GetParam().entry >> (8 * b)));
  std::vector<OutputEvent> out;
  decodeOutputEntries(payload.data(), payload.size(), out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].index(), GetParam().expected.index());
  EXPECT_TRUE(out[0] == GetParam().expected)
      << std::visit([](const auto& e) { return e.toString(); }, out[0]);
}

// Payloads decode through the decoder's table of bit moves, indexed by bits
// 19-25 (the kind and the bits that select within it): it serves the tarsk2b
// decoder and gives each entry's record.
TEST_P(DecodeOutputEventTest, TheWordTableServesAndDecodesAsTheDecoder) {
  const detail::OutputDecoder<Tarsk2bEventFamily>::WordTable table(&decodeOutputEvent);
  ASSERT_TABLE_SERVES(table);
  EXPECT_TRUE(table.decode(GetParam().entry) == GetParam().expected);
}

// Entries whose kinds change every few entries go through the table alone,
// spikes too: a first block of 256 entries in runs of eight neuron values and
// layer-3 spikes, from the worked examples, sends the next block that way, and
// the entry under test opens it.
TEST_P(DecodeOutputEventTest, DecodesEntryToRecordInABlockOfChangingKinds) {
  constexpr std::uint64_t spikeEntry = 0x0000006400C051C9;
  constexpr std::uint64_t neuronEntry = 0x0347FFFE;
  std::vector<std::uint8_t> payload;
  for (int k = 0; k < 512; ++k) {
    const std::uint64_t entry = k == 256 ? GetParam().entry : k / 8 % 2 == 1 ? neuronEntry : spikeEntry;
    for (int b = 0; b < 8; ++b) payload.push_back(static_cast<std::uint8_t>(entry >> (8 * b)));
  }
  std::vector<OutputEvent> out;
  decodeOutputEntries(payload.data(), payload.size(), out);
  ASSERT_EQ(out.size(), 512u);
  EXPECT_TRUE(out[256] == GetParam().expected)
      << std::visit([](const auto& e) { return e.toString(); }, out[256]);
  for (int k = 0; k < 512; ++k) {
    if (k == 256) continue;
    const OutputEvent expected =
        k / 8 % 2 == 1 ? OutputEvent{NeuronValue{3, true, -2}} : OutputEvent{Spike{3, 5, 7, 9, 100}};
    EXPECT_TRUE(out[k] == expected) << k;
  }
}

const EntryCase workedExamples[] = {
    EntryCase{0x0000006400C051C9, Spike{3, 5, 7, 9, 100}},
    EntryCase{0x000000050240724D, Spike{9, 1, 100, 77, 5}},
    EntryCase{0x0000000702804A1E, DvsEvent{true, 20, 30, 7}},
    EntryCase{0x02B04184, FilterDvsEvent{4, 3, true}}, EntryCase{0x02A0BEEF, FilterValueCurrent{48879}},
    EntryCase{0x02A81234, FilterValuePrevious{4660}},
    EntryCase{0x02EFFFFF, InputInterfaceEvent{1048575, false}},
    EntryCase{0x03012345, InputInterfaceEvent{74565, true}}, EntryCase{0x03254321, S2PMonitorEvent{344865}},
    EntryCase{0x0347FFFE, NeuronValue{3, true, -2}}, EntryCase{0x03BE8000, BiasValue{31, false, -32768}},
    EntryCase{0x03C00BFD, WeightValue{5, true, -3}}, EntryCase{0x03E1ABCD, ContextSensitiveEvent{109517}},
    EntryCase{0, Spike{0, 0, 0, 0, 0}},
    // Bits 26-31 of the word are not read.
    EntryCase{0xFC00000000C051C9, Spike{3, 5, 7, 9, 0xFC000000}}, EntryCase{0xFCC051C9, Spike{3, 5, 7, 9, 0}},
    // Kind 15 with bit 21 clear and bits 0-20 set.
    EntryCase{0x03DFFFFF, WeightValue{255, true, -1}},
    // Neighbouring fields at their widest, the flag between them clear.
    EntryCase{0x03420005, NeuronValue{1, false, 5}}, EntryCase{0x03820005, BiasValue{1, false, 5}},
    EntryCase{0x03C3FEFF, WeightValue{255, false, -1}},
    EntryCase{0x02B03FFF, FilterDvsEvent{127, 127, false}},
    EntryCase{0x0000000102803FFF, DvsEvent{false, 127, 127, 1}},
    EntryCase{0x0000000202603FFF, Spike{9, 0, 127, 127, 2}},
    // Bit 20 is the top of a context-sensitive value; bit 15 of a
    // sensor or filter word belongs to no field.
    EntryCase{0x03F00001, ContextSensitiveEvent{0x100001}},
    EntryCase{0x02B08001, FilterDvsEvent{1, 0, false}},
    EntryCase{0x0000000302808001, DvsEvent{false, 0, 1, 3}},
    // The kill flag of a bias read-back, and the top bit of a
    // previous filter value.
    EntryCase{0x03A30005, BiasValue{17, true, 5}}, EntryCase{0x02A8BEEF, FilterValuePrevious{48879}},
    // Kind 12 values are bits 0-19, the top one included.
    EntryCase{0x032FFFFF, S2PMonitorEvent{1048575}},
    EntryCase{0x030FFFFF, InputInterfaceEvent{1048575, true}},
    // Bit 20 of a kind-11 or kind-12 word belongs to no field.
    EntryCase{0x02DFFFFF, InputInterfaceEvent{1048575, false}},
    EntryCase{0x031FFFFF, InputInterfaceEvent{1048575, true}},
    EntryCase{0x033FFFFF, S2PMonitorEvent{1048575}},
    // A kind-9 spike's feature is bit 14 alone; bit 15 belongs to no field.
    EntryCase{0x0240C000, Spike{9, 1, 0, 0, 0}}};

INSTANTIATE_TEST_SUITE_P(WorkedExamples, DecodeOutputEventTest, testing::ValuesIn(workedExamples));

// Payloads of the worked examples in any mix: runs as a chip sends them
// (mostly CNN-layer spikes, in runs of 1 to 64) or every entry drawn at random,
// split into two payloads at a random point. Whichever way each block takes,
// every entry comes out as its worked example says.
TEST(DecodeOutputEntriesTest, AnyMixOfWorkedExamplesDecodesToTheirRecords) {
  for (unsigned seed = 1; seed <= 40; ++seed) {
    const std::vector<const EntryCase*> chosen = testing_words::mixOf(
        workedExamples, [](const EntryCase& c) { return (c.entry >> 22 & 0xF) < 9; }, seed, 2000);
    std::vector<std::uint8_t> payload;
    for (const EntryCase* c : chosen) {
      for (int b = 0; b < 8; ++b) payload.push_back(static_cast<std::uint8_t>(c->entry >> (8 * b)));
    }
    const std::size_t split = 8 * (seed * 7919 % chosen.size());
    std::vector<OutputEvent> out;
    decodeOutputEntries(payload.data(), split, out);
    decodeOutputEntries(payload.data() + split, payload.size() - split, out);
    ASSERT_EQ(out.size(), chosen.size());
    for (std::size_t k = 0; k < chosen.size(); ++k) {
      ASSERT_TRUE(out[k] == chosen[k]->expected)
          << "seed " << seed << ", entry " << k << std::hex << " " << chosen[k]->entry;
    }
  }
}

TEST(DecodeOutputEventTest, TimestampIsDroppedByEveryRecordButSpikeAndSensorEvent) {
  EXPECT_TRUE(decodeOutputEvent(0x000000010347FFFE) == decodeOutputEvent(0xFFFFFFFF0347FFFE));
  EXPECT_TRUE(decodeOutputEvent(0x0000000102A0BEEF) == decodeOutputEvent(0x0000000202A0BEEF));
  EXPECT_FALSE(decodeOutputEvent(0x0000000102804A1E) == decodeOutputEvent(0x0000000202804A1E));
}

TEST(DecodeOutputEntriesTest, ReadsLittleEndianEntriesAndNeverPastThePayload) {
  const std::vector<std::uint8_t> payload{0xC9, 0x51, 0xC0, 0x00, 0x64, 0x00,
                                          0x00, 0x00,                           // spike, timestamp 100
                                          0x1E, 0x4A, 0x80, 0x02, 0x07, 0x00};  // cut in its timestamp
  std::vector<OutputEvent> out;
  decodeOutputEntries(payload.data(), payload.size(), out);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_TRUE((out[0] == OutputEvent{Spike{3, 5, 7, 9, 100}}));
  EXPECT_TRUE((out[1] == OutputEvent{DvsEvent{true, 20, 30, 0}}));

  out.clear();
  decodeOutputEntries(payload.data(), 11, out);  // three bytes of the second word: not read
  EXPECT_EQ(out.size(), 1u);
}

// A payload's records are reserved for once, the remnant word included, and a
// vector that fills up at least doubles, so that appending read after read
// moves the records a few times only.
TEST(DecodeOutputEntriesTest, ReservesOnceForAPayloadAndGrowsGeometrically) {
  const std::vector<std::uint8_t> entries(8 * 3, 0);
  std::vector<std::uint8_t> withRemnant = entries;
  withRemnant.insert(withRemnant.end(), 4, 0);

  std::vector<OutputEvent> out;
  decodeOutputEntries(entries.data(), entries.size(), out);
  EXPECT_EQ(out.capacity(), 3u);

  out.clear();
  out.shrink_to_fit();
  decodeOutputEntries(withRemnant.data(), withRemnant.size(), out);
  EXPECT_EQ(out.size(), 4u);
  EXPECT_EQ(out.capacity(), 4u);

  // Full: one more entry doubles the room.
  decodeOutputEntries(entries.data(), 8, out);
  EXPECT_EQ(out.capacity(), 8u);

  // Room enough: nothing is reserved.
  std::vector<OutputEvent> exact;
  exact.reserve(3);
  decodeOutputEntries(entries.data(), entries.size(), exact);
  EXPECT_EQ(exact.capacity(), 3u);
}

// Spikes of the CNN layers take a short way through a payload; every field
// at its widest, the first kind past them (a layer-9 spike of the DVS layer)
// and a remnant of exactly one word must come out as one at a time.
TEST(DecodeOutputEntriesTest, SpikesOfEveryWidthAndTheRecordsBesideThem) {
  const std::vector<std::uint8_t> payload{0xFF, 0xFF, 0x3F, 0x02, 0xFF, 0xFF, 0xFF, 0xFF,  // layer 8
                                          0x4D, 0x72, 0x40, 0x02, 0x05, 0x00, 0x00, 0x00,  // layer 9
                                          0xFE, 0xFF, 0x47, 0x03};                         // a word alone
  std::vector<OutputEvent> out{ReadoutValue{1}};
  decodeOutputEntries(payload.data(), payload.size(), out);
  const std::vector<OutputEvent> expected{ReadoutValue{1}, Spike{8, 1023, 63, 63, 0xFFFFFFFF},
                                          Spike{9, 1, 100, 77, 5}, NeuronValue{3, true, -2}};
  EXPECT_TRUE(out == expected);
}

// A payload tells whether every entry was a CNN-layer spike (kinds 0-8), so
// that a read of spikes alone skips the pass that pairs answers: true for
// spikes of any layer and fields and for no entries; false once one entry of
// another kind is among them, and for a trailing word without its timestamp.
TEST(DecodeOutputEntriesTest, TellsWhetherEveryEntryWasACnnLayerSpike) {
  const detail::OutputDecoder<Tarsk2bEventFamily>::WordTable table(&decodeOutputEvent);
  ASSERT_TABLE_SERVES(table);
  const std::vector<std::uint8_t> layer0{0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
  const std::vector<std::uint8_t> layer8{0xFF, 0xFF, 0x3F, 0x02, 0xFF, 0xFF, 0xFF, 0xFF};
  const std::vector<std::uint8_t> layer9{0x4D, 0x72, 0x40, 0x02, 0x05, 0x00, 0x00, 0x00};
  const std::vector<std::uint8_t> neuronWord{0xFE, 0xFF, 0x47, 0x03};
  const auto joined = [](std::initializer_list<const std::vector<std::uint8_t>*> parts) {
    std::vector<std::uint8_t> payload;
    for (const auto* part : parts) payload.insert(payload.end(), part->begin(), part->end());
    return payload;
  };
  struct Case {
    const char* name;
    std::vector<std::uint8_t> payload;
    bool onlySpikes;
  };
  const std::vector<Case> cases{
      {"no entries", {}, true},
      {"a blank layer-0 spike", layer0, true},
      {"spikes of layers 0 and 8", joined({&layer0, &layer8, &layer8, &layer0}), true},
      {"a layer-9 spike among them", joined({&layer0, &layer9, &layer8}), false},
      {"a trailing word alone", joined({&layer8, &neuronWord}), false},
  };
  for (const Case& c : cases) {
    std::vector<OutputEvent> out;
    EXPECT_EQ(
        detail::OutputDecoder<Tarsk2bEventFamily>::decodeEntries(c.payload.data(), c.payload.size(), out),
        c.onlySpikes)
        << c.name;
  }
}

// Each field of a CNN-layer spike alone, at its lowest and highest bit, in one
// payload: a field that spills into its neighbour, or a bit that lands in the
// wrong byte, shows as a record that differs.
TEST(DecodeOutputEntriesTest, EachSpikeFieldAloneKeepsItsOwnBits) {
  struct Case {
    std::uint64_t entry;
    Spike expected;
  };
  const std::vector<Case> cases{
      {0x00000001, Spike{0, 0, 0, 1, 0}},         {0x00000020, Spike{0, 0, 0, 32, 0}},
      {0x00000040, Spike{0, 0, 1, 0, 0}},         {0x00000800, Spike{0, 0, 32, 0, 0}},
      {0x00001000, Spike{0, 1, 0, 0, 0}},         {0x00200000, Spike{0, 512, 0, 0, 0}},
      {0x00400000, Spike{1, 0, 0, 0, 0}},         {0x02000000, Spike{8, 0, 0, 0, 0}},
      {0x0000000100000000, Spike{0, 0, 0, 0, 1}}, {0x8000000000000000, Spike{0, 0, 0, 0, 0x80000000}},
      {0x0000003F, Spike{0, 0, 0, 63, 0}},        {0x00000FC0, Spike{0, 0, 63, 0, 0}},
      {0x003FF000, Spike{0, 1023, 0, 0, 0}},      {0xFC1FFFFF, Spike{0, 511, 63, 63, 0}},
  };
  std::vector<std::uint8_t> payload;
  for (const Case& c : cases) {
    for (int b = 0; b < 8; ++b) payload.push_back(static_cast<std::uint8_t>(c.entry >> (8 * b)));
  }
  std::vector<OutputEvent> out;
  decodeOutputEntries(payload.data(), payload.size(), out);
  ASSERT_EQ(out.size(), cases.size());
  for (std::size_t k = 0; k < cases.size(); ++k) {
    EXPECT_TRUE(out[k] == OutputEvent{cases[k].expected})
        << "entry " << std::hex << cases[k].entry << ": "
        << std::visit([](const auto& e) { return e.toString(); }, out[k]);
  }
}

// Payload after payload into one vector: the records already there stay in
// order while the vector grows, and every kind comes out where it was read.
// The expected records follow the output word table: spikes of layer K take
// feature from bits 12-21, y from 6-11 and x from 0-5; kind 13 is a neuron
// value with its tag in bits 17-21 and its state in bits 0-15.
TEST(DecodeOutputEntriesTest, PayloadAfterPayloadKeepsEveryRecordInOrder) {
  std::vector<OutputEvent> out;
  std::vector<OutputEvent> expected;
  for (std::uint32_t payloadIndex = 0; payloadIndex < 40; ++payloadIndex) {
    std::vector<std::uint8_t> payload;
    for (std::uint32_t k = 0; k < 3 + payloadIndex * 7; ++k) {
      const std::uint32_t layer = (payloadIndex + k) % 9;
      const std::uint32_t feature = (k * 37) % 1024;
      const std::uint32_t y = k % 64;
      const std::uint32_t x = (k * 5) % 64;
      const std::uint32_t timestamp = payloadIndex * 100000 + k;
      std::uint64_t entry = std::uint64_t{timestamp} << 32 | layer << 22 | feature << 12 | y << 6 | x;
      OutputEvent record = Spike{static_cast<std::uint8_t>(layer), static_cast<std::uint16_t>(feature),
                                 static_cast<std::uint8_t>(y), static_cast<std::uint8_t>(x), timestamp};
      if (k % 11 == 10) {  // a neuron value between the spikes
        entry = std::uint64_t{timestamp} << 32 | 13u << 22 | (k % 32) << 17 | 0x8001;
        record = NeuronValue{static_cast<std::uint8_t>(k % 32), false, -32767};
      }
      for (int b = 0; b < 8; ++b) payload.push_back(static_cast<std::uint8_t>(entry >> (8 * b)));
      expected.push_back(record);
    }
    decodeOutputEntries(payload.data(), payload.size(), out);
  }
  ASSERT_EQ(out.size(), expected.size());
  EXPECT_TRUE(out == expected);
}

TEST(ContextSensitiveTest, WithoutRequestTheWordIsTheReadoutValue) {
  EXPECT_TRUE(decodeContextSensitiveEventAsReadoutEvent({0x3FFFFF}) == OutputEvent{ReadoutValue{0x1FFFFF}});
  std::deque<InputEvent> none;
  EXPECT_TRUE((resolveContextSensitiveEvent({0x3FFFFF}, none) == OutputEvent{ReadoutValue{0x1FFFFF}}));
}

TEST(ContextSensitiveTest, PairsRegisterAndMemoryRequests) {
  EXPECT_TRUE((decodeContextSensitiveEvent({0x1AB}, ReadRegisterValue{2, 1, 3}) ==
               OutputEvent{RegisterValue{2, 1, 3, 0xAB}}));
  EXPECT_TRUE((decodeContextSensitiveEvent({0x1FFFCD}, WriteRegisterValue{4, 0, 7, 0x12}) ==
               OutputEvent{RegisterValue{4, 0, 7, 0xCD}}));
  EXPECT_TRUE((decodeContextSensitiveEvent({0x1AB}, ReadMemoryValue{1, 2, 3, 1, 0x100}) ==
               OutputEvent{MemoryValue{1, 2, 3, 0x100, 0x1AB}}));
  EXPECT_TRUE(
      (decodeContextSensitiveEvent({0x3FF}, ReadMemoryValue{}) == OutputEvent{MemoryValue{0, 0, 0, 0, 511}}));
}

TEST(ContextSensitiveTest, OtherRequestsAreRefused) {
  for (const InputEvent& request :
       {InputEvent{ReadNeuronValue{}}, InputEvent{WriteMemoryValue{}}, InputEvent{ReadFilterValue{}}}) {
    try {
      decodeContextSensitiveEvent({0x1AB}, request);
      ADD_FAILURE() << "accepted alternative " << request.index();
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(),
                   "Wrong request type: it was not possible to match ContextSensitiveEvent type to the "
                   "current request");
    }
  }
}

TEST(ContextSensitiveTest, EachWordConsumesTheOldestPendingRequest) {
  std::deque<InputEvent> pending{ReadRegisterValue{1, 0, 2}, ReadMemoryValue{0, 0, 4, 0, 9}};
  EXPECT_TRUE((resolveContextSensitiveEvent({0x11}, pending) == OutputEvent{RegisterValue{1, 0, 2, 0x11}}));
  EXPECT_TRUE((resolveContextSensitiveEvent({0x22}, pending) == OutputEvent{MemoryValue{0, 0, 4, 9, 0x22}}));
  EXPECT_TRUE(pending.empty());
}

const WriteRegisterValue switchOn{12, 0, 14, 0x40};
const WriteRegisterValue switchOff{12, 0, 14, 0x00};

TEST(AssembleRequestsTest, ReadBackSwitchAndRequestsInOneBatch) {
  const std::vector<InputEvent> batch{switchOn, ReadRegisterValue{1, 0, 1}, WriteRegisterValue{3, 2, 1, 5},
                                      ReadMemoryValue{}, switchOff};
  std::deque<InputEvent> pending;
  EXPECT_FALSE((assembleRequestToMatchEventsImpl(pending, false, batch)));
  const std::vector<InputEvent> expected{switchOn,
                                         ReadRegisterValue{1, 0, 1},
                                         WriteRegisterValue{3, 2, 1, 5},
                                         WriteRegisterValue{3, 2, 1, 5},
                                         ReadMemoryValue{},
                                         switchOff};
  EXPECT_TRUE((std::equal(pending.begin(), pending.end(), expected.begin(), expected.end())));

  const auto [flag, fresh] = assembleRequestToMatchEvents(false, {batch.begin() + 1, batch.end()});
  EXPECT_FALSE(flag);
  EXPECT_TRUE(fresh.empty());
}

struct SwitchCase {
  bool before;
  std::uint16_t data;
  bool after;
  std::size_t appended;
};

class ReadBackSwitchTest : public testing::TestWithParam<SwitchCase> {};

TEST_P(ReadBackSwitchTest, SwitchWriteAppendsByOldAndNewState) {
  const auto [before, data, after, appended] = GetParam();
  const auto [flag, pending] = assembleRequestToMatchEvents(before, {WriteRegisterValue{12, 3, 14, data}});
  EXPECT_EQ(flag, after);
  EXPECT_EQ(pending.size(), appended);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadBackSwitchTest,
                         testing::Values(SwitchCase{true, 0x80, true, 2}, SwitchCase{true, 0xC0, true, 2},
                                         SwitchCase{false, 0x40, true, 1}, SwitchCase{true, 0x3F, false, 1},
                                         SwitchCase{false, 0x3F, false, 0}));

// Only the readout block's configuration register (layer 12, index 14)
// switches read-back; the same index elsewhere or another register of
// layer 12 is an ordinary write.
TEST(AssembleRequestsTest, OnlyTheReadoutConfigurationRegisterSwitchesReadBack) {
  for (const auto& write : {WriteRegisterValue{12, 0, 13, 0xC0}, WriteRegisterValue{3, 0, 14, 0xC0}}) {
    const auto [off, none] = assembleRequestToMatchEvents(false, {write});
    EXPECT_FALSE(off);
    EXPECT_TRUE(none.empty());
    const auto [on, twice] = assembleRequestToMatchEvents(true, {write});
    EXPECT_TRUE(on);
    EXPECT_EQ(twice.size(), 2u);
  }
}

TEST(AssembleRequestsTest, InReadBackModeOnlyRegisterAndMemoryRequestsAreExpected) {
  const auto [flag, pending] = assembleRequestToMatchEvents(
      true, {WriteRegisterValue{3, 0, 1, 1}, ReadRegisterValue{}, ReadNeuronValue{}, WriteMemoryValue{},
             ReadMemoryValue{}, ReadWeightValue{}, ReadFilterValue{}});
  EXPECT_TRUE(flag);
  ASSERT_EQ(pending.size(), 4u);
  EXPECT_EQ(pending[0].index(), 10u);
  EXPECT_EQ(pending[1].index(), 10u);
  EXPECT_EQ(pending[2].index(), 11u);
  EXPECT_EQ(pending[3].index(), 13u);
}

}  // namespace
}  // namespace tarsk2b::event
