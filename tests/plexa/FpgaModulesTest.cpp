/*
 * Drives the FPGA-side modules over two in-memory packet queues and compares the packets they
 * queue, and the records they decode, with literal values. Commands land in the outgoing queue,
 * which sent empties into comparable header and payload pairs; incoming packets are made by hand
 * and taken by a module's read. In the headers here the low byte is the payload length minus one,
 * the low bits of the next byte are the module id, and its top two bits are the format. Later
 * suites pass modules a callable that throws, to show when a read or command consults it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "plexa/Adc.h"
#include "plexa/AtisSensorModule.h"
#include "plexa/Cluster.h"
#include "plexa/Dac.h"
#include "plexa/PacketTestSupport.h"
#include "plexa/StopWatch.h"

namespace plexa::modules {
namespace {

using test::drain;
using test::makePacket;
using test::payloadOf;

// A copy of a packet's header and payload that can be compared and printed, so a failed
// expectation shows the bytes instead of a pointer.
struct Packet {
  std::uint32_t header;
  std::vector<std::uint8_t> payload;
  bool operator==(const Packet&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Packet& packet) {
  out << std::hex << packet.header << " [";
  for (int byte : packet.payload) out << byte << ' ';
  return out << "]" << std::dec;
}

// Takes the packets out of the queue as it copies them, so a second call returns just what was
// queued in between.
std::vector<Packet> sent(PacketQueue& queue) {
  std::vector<Packet> packets;
  for (auto& packet : drain(queue)) {
    packets.push_back({packet->header, payloadOf(*packet)});
  }
  return packets;
}

const std::vector<dac::DacLinearChannelSpec> ZeroTo2V5(8, dac::DacLinearChannelSpec{0.0f, 2.5f});

// The modules of one board; each case drives one of them.
struct Modules {
  PacketQueue outgoing;
  PacketQueue incoming;
};

// One scenario: run acts on fresh queues, and expected lists what is left in outgoing, in order,
// including a route packet unless run drained it first.
struct ModuleCase {
  const char* name;
  std::function<void(Modules&)> run;
  std::vector<Packet> expected;
};

class PlexaFpgaModulePackets : public testing::TestWithParam<ModuleCase> {};

TEST_P(PlexaFpgaModulePackets, AreBuiltAsTheFirmwareExpects) {
  Modules modules;
  GetParam().run(modules);
  EXPECT_EQ(sent(modules.outgoing), GetParam().expected);
}

// Two payload layouts recur. Register writes are 16-bit pairs of address then value, low byte
// first, so {0x02, 0x00, 0x01, 0x00} writes 1 to address 2. The ADC rate and DAC channel rows hold
// 32-bit words instead: {0x10, 0x27, 0x01, 0x20} is 0x20012710, whose low half is 10000.
INSTANTIATE_TEST_SUITE_P(
    Operations, PlexaFpgaModulePackets,
    testing::Values(
        ModuleCase{"ClusterRouteOnConstruction",
                   [](Modules& m) { cluster::Cluster(3, m.outgoing, m.incoming); },
                   {{0x00008301, {0x40, 0x00}}}},
        ModuleCase{
            "ClusterStartSplitsSixWordsIntoTwelvePairs",
            [](Modules& m) {
              cluster::Cluster cluster(3, m.outgoing, m.incoming);
              // Building the cluster queued its route packet, which has its own case; draining it
              // leaves the command alone to compare.
              drain(m.outgoing);
              // Each word is split low half first onto two consecutive addresses: 0x00020001 gives
              // address 0 the value 1 and address 1 the value 2, and 0xFFFF0008 ends with 0xFFFF
              // at address 11. Twelve pairs of 4 bytes make 48, hence the length byte 0x2F.
              cluster.start(0x00020001, 0x00040003, 5, 6, 7, 0xFFFF0008);
            },
            {{0x0000C32F, {0, 0, 1, 0, 1, 0, 2, 0, 2, 0, 3, 0, 3, 0, 4, 0, 4,  0, 5, 0, 5,  0, 0,    0,
                           6, 0, 6, 0, 7, 0, 0, 0, 8, 0, 7, 0, 9, 0, 0, 0, 10, 0, 8, 0, 11, 0, 0xFF, 0xFF}}}},
        ModuleCase{"ClusterEventAndConfig",
                   [](Modules& m) {
                     cluster::Cluster cluster(3, m.outgoing, m.incoming);
                     drain(m.outgoing);
                     cluster.sendEvent(0x04030201, 0x08070605);
                     cluster.sendConfig(0x0102, 0x0304);
                   },
                   {{0x00000307, {1, 2, 3, 4, 5, 6, 7, 8}}, {0x0000C303, {0x02, 0x01, 0x04, 0x03}}}},
        ModuleCase{"AtisRouteOnConstruction",
                   [](Modules& m) { atismodule::AtisModule(4, m.outgoing, m.incoming); },
                   {{0x00008403, {0x40, 0x00, 0x01, 0x01}}}},
        ModuleCase{"AdcActions",
                   [](Modules& m) {
                     adc::Adc adc(1, m.outgoing, m.incoming);
                     // The Adc queues nothing when built, as the AdcInitialSampleRate case shows,
                     // so the route packet at the head of the list comes from reset, ahead of its
                     // 0x1000 word.
                     adc.reset();
                     adc.single_shot();
                     adc.start();
                     adc.stop();
                   },
                   {{0x00008101, {0x40, 0x00}},
                    {0x00014101, {0x00, 0x10}},
                    {0x00014101, {0x00, 0x20}},
                    {0x0000C103, {0x01, 0x00, 0x00, 0x20}},
                    {0x0000C103, {0x00, 0x00, 0x00, 0x20}}}},
        ModuleCase{"AdcInitialSampleRate",
                   [](Modules& m) { adc::Adc(1, m.outgoing, m.incoming).update_sample_rate(); },
                   {{0x0000C107, {0x01, 0x00, 0x00, 0x00, 0x10, 0x27, 0x01, 0x20}}}},
        ModuleCase{"AdcTimingWordOnlyWhenTheDividerIsTooShort",
                   [](Modules& m) {
                     adc::Adc adc(1, m.outgoing, m.incoming);
                     // The first update also carries a timing word (1, as in the case above), so
                     // it is sent and drained before the two updates compared here.
                     adc.update_sample_rate();
                     drain(m.outgoing);
                     // The divider is 100,000,000 / rate in whole numbers: 30000 gives 3333
                     // (0x0D05), which goes out alone, while 100000 gives 1000 (0x03E8), which is
                     // preceded by the timing word 0x0000FFFE.
                     adc.set_sample_rate(30000);
                     adc.update_sample_rate();
                     adc.set_sample_rate(100000);
                     adc.update_sample_rate();
                   },
                   {{0x0000C103, {0x05, 0x0D, 0x01, 0x20}},
                    {0x0000C107, {0xFE, 0xFF, 0x00, 0x00, 0xE8, 0x03, 0x01, 0x20}}}},
        ModuleCase{"DacChannelWords",
                   [](Modules& m) {
                     dac::Dac dac(ZeroTo2V5, m.outgoing, 3);
                     // 1.25 on channel 1 is half the range: 0.5 * 65535 = 32767.5 is cut to
                     // 0x7FFF. The code goes to bits 4 to 19 and the channel above it, which gives
                     // 0x0317FFF0, stored as F0 FF 17 03. On channel 3 the value 3.0 saturates to
                     // 0xFFFF, and on channel 4 the value -1.0 saturates to 0.
                     dac.set_channel_values({0.0f, 1.25f, 2.5f, 3.0f, -1.0f, 0.0f, 0.0f, 0.0f});
                     dac.update_channel_values();
                   },
                   {{0x031F431F, {0x00, 0x00, 0x00, 0x03, 0xF0, 0xFF, 0x17, 0x03, 0xF0, 0xFF, 0x2F,
                                  0x03, 0xF0, 0xFF, 0x3F, 0x03, 0x00, 0x00, 0x40, 0x03, 0x00, 0x00,
                                  0x50, 0x03, 0x00, 0x00, 0x60, 0x03, 0x00, 0x00, 0x70, 0x03}}}},
        ModuleCase{"DacReset",
                   [](Modules& m) { dac::Dac(ZeroTo2V5, m.outgoing, 3).reset(); },
                   {{0x00014301, {0x00, 0x10}}}},
        ModuleCase{"StopWatchResetAndEnable",
                   [](Modules& m) {
                     timestamp::StopWatch watch(m.outgoing);
                     // Reset writes 1 to address 3, and enabling writes 1 or 0 to address 2; no
                     // route packet precedes them, since building a StopWatch queues nothing.
                     watch.reset();
                     watch.setEnableValue(true);
                     watch.setEnableValue(false);
                   },
                   {{0x0000C303, {0x03, 0x00, 0x01, 0x00}},
                    {0x0000C303, {0x02, 0x00, 0x01, 0x00}},
                    {0x0000C303, {0x02, 0x00, 0x00, 0x00}}}},
        ModuleCase{"StopWatchOneMicrosecond",
                   [](Modules& m) { timestamp::StopWatch(m.outgoing).setBasePeriod(1e-6f); },
                   {{0x0000C307, {0x00, 0x00, 0x31, 0x00, 0x01, 0x00, 0x00, 0x00}}}},
        ModuleCase{"StopWatchHighTickWord",
                   [](Modules& m) { timestamp::StopWatch(m.outgoing).setBasePeriod(2.0f); },
                   {{0x0000C307, {0x00, 0x00, 0xFF, 0xE0, 0x01, 0x00, 0xF5, 0x05}}}}),
    [](const testing::TestParamInfo<ModuleCase>& info) { return info.param.name; });

TEST(PlexaStopWatch, AnInexactPeriodIsReportedOnStandardOutput) {
  PacketQueue outgoing;
  timestamp::StopWatch watch(outgoing);
  testing::internal::CaptureStdout();
  // The period is programmed as 20 ns ticks minus one: 1000 ns is 50 ticks, stored as 49 (0x31),
  // and fits exactly, so nothing is printed.
  watch.setBasePeriod(1e-6f);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  testing::internal::CaptureStdout();
  // 1010 ns is 50.5 ticks; the watch takes 51, reports 1020 ns and stores 50 (0x32), the value
  // checked in the second packet below.
  watch.setBasePeriod(1.01e-6f);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Look you want 1010ns period but cannot give it to you, we program 1020ns instead, we can "
            "implement only "
            "multiple of 20ns\n");
  const auto packets = sent(outgoing);
  ASSERT_EQ(packets.size(), 2u);
  EXPECT_EQ(packets[1].payload, (std::vector<std::uint8_t>{0x00, 0x00, 0x32, 0x00, 0x01, 0x00, 0x00, 0x00}));
}

TEST(PlexaStopWatch, RefusesPeriodsItCannotProgram) {
  PacketQueue outgoing;
  timestamp::StopWatch watch(outgoing);
  // 100 s is refused for its size: it needs 5,000,000,000 ticks of 20 ns, more than 32 bits hold,
  // while the 2 s case above (99,999,999 = 0x05F5E0FF) still fits its two 16-bit halves.
  for (float period : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                       -1e-6f, 0.0f, 100.0f}) {
    EXPECT_THROW(watch.setBasePeriod(period), std::invalid_argument) << period;
  }
  EXPECT_EQ(outgoing.peekUnsafe(), nullptr);
}

TEST(PlexaAdc, SampleRateGoesThroughTheDivider) {
  Modules m;
  adc::Adc adc(1, m.outgoing, m.incoming);
  EXPECT_EQ(adc.get_sample_rate(), 10000u);
  // The returned rate is recomputed from the whole-number divider: 100,000,000 / 30000 = 3333, and
  // 100,000,000 / 3333 = 30003.
  EXPECT_EQ(adc.set_sample_rate(30000), 30003u);
  EXPECT_EQ(adc.get_sample_rate(), 30003u);
  // The rate travels as a 16-bit word: 100,000,000 keeps its low 16 bits.
  EXPECT_EQ(adc.set_sample_rate(100000000), 57600u);
  // Zero cannot divide the clock, and at 100,000,001 the whole-number divider would come out as 0.
  for (std::uint32_t rate : {0u, 100000001u}) {
    EXPECT_THROW(adc.set_sample_rate(rate), std::invalid_argument) << rate;
  }
  EXPECT_EQ(adc.get_sample_rate(), 57600u) << "a refused rate changes nothing";
}

TEST(PlexaAdc, SamplePacketsDecodeAndOthersAreDropped) {
  Modules m;
  adc::Adc adc(1, m.outgoing, m.incoming);
  // A 4-byte field of 7, then eight 16-bit channel values, low byte first; the last one, 0xFFFF,
  // shows that values are unsigned.
  const std::vector<std::uint8_t> sample{0x07, 0x00, 0x00, 0x00, 0x01, 0x00, 0x02, 0x00, 0x03, 0x00,
                                         0x04, 0x00, 0x05, 0x00, 0x06, 0x00, 0x07, 0x00, 0xFF, 0xFF};
  m.incoming.enqueue(makePacket(0x07134113, sample));
  m.incoming.enqueue(makePacket(0x07114111, {sample.begin(), sample.begin() + 18}));  // too short
  m.incoming.enqueue(makePacket(0x00134113, sample));                                 // extension 0
  const auto samples = adc.get_samples();
  ASSERT_EQ(samples.size(), 1u);
  EXPECT_EQ(samples[0], (adc::AdcSample{7, {1, 2, 3, 4, 5, 6, 7, 0xFFFF}}));
  EXPECT_EQ(m.incoming.peekUnsafe(), nullptr);
}

TEST(PlexaDac, RefusesIndicesAndListsBeyondItsChannels) {
  PacketQueue outgoing;
  dac::Dac dac(ZeroTo2V5, outgoing, 3);
  dac.set_channel_value(7, 1.0f);
  EXPECT_THROW(dac.set_channel_value(8, 1.0f), std::invalid_argument);
  // Nine values for eight channels are refused as a whole: the comparison below still finds 0 in
  // the first seven channels.
  EXPECT_THROW(dac.set_channel_values(std::vector<float>(9, 1.0f)), std::invalid_argument);
  EXPECT_THROW(dac.set_channel_value(0, std::numeric_limits<float>::quiet_NaN()), std::invalid_argument);
  EXPECT_EQ(dac.get_channel_values(), (std::vector<float>{0, 0, 0, 0, 0, 0, 0, 1.0f}));
  EXPECT_THROW(dac::Dac(std::vector<dac::DacLinearChannelSpec>(7), outgoing, 3), std::invalid_argument);
}

TEST(PlexaDac, FloatToRegisterValueSaturatesAndTruncates) {
  const dac::DacLinearChannelSpec spec{0.0f, 2.5f};
  EXPECT_EQ(dac::floatToRegisterValue(-0.1f, spec), 0);
  EXPECT_EQ(dac::floatToRegisterValue(2.6f, spec), 0xFFFF);
  EXPECT_EQ(dac::floatToRegisterValue(1.25f, spec), 0x7FFF);
  EXPECT_EQ(dac::floatToRegisterValue(1.0f, {1.0f, 1.0f}), 0) << "an empty range has no code";
  EXPECT_EQ(dac::generateDacChannelSetWord(1, 0x7FFF), 0x0317FFF0u);
}

TEST(PlexaModuleEvents, WordsDecodeIntoTheirFields) {
  // The upper word is the time stamp, 0x7B. In the lower word 0xD8030401 the top five bits give
  // 27, the field from bit 10 gives 0x0C1 (0x00030401 >> 10) and bit 0 gives the 1.
  const auto cluster = events::decodeClusterEvent(0x0000007BD8030401);
  EXPECT_EQ(cluster, (events::ClusterEvent{27, 1, 0x0C1, 0x7B}));
  const auto atis = events::decodeAtisEvent(0x000FFFFF);
  EXPECT_EQ(atis.polarity, 1);
  EXPECT_EQ(atis.x, 0x3FF);
  EXPECT_EQ(atis.y, 0x3FE);
}

// Counts expected when both modules decode the same payload: a cluster event takes 8 bytes, an
// ATIS event 4. Twelve bytes give two cluster events, the second without its upper half, and three
// ATIS events; in thirteen the odd last byte is dropped.
struct EventCountCase {
  const char* name;
  std::uint32_t header;
  std::size_t payloadBytes;
  std::size_t clusterEvents;
  std::size_t atisEvents;
};

class PlexaEventModuleRead : public testing::TestWithParam<EventCountCase> {};

TEST_P(PlexaEventModuleRead, DecodesWholeWordsOfRawPacketsOnly) {
  const EventCountCase& c = GetParam();
  Modules m;
  cluster::Cluster cluster(3, m.outgoing, m.incoming);
  // The payload is filled with 0xFF so that a time stamp of 0 must be the fill for a missing half,
  // not data.
  std::vector<std::uint8_t> payload(c.payloadBytes, 0xFF);
  m.incoming.enqueue(makePacket(c.header, payload));
  const auto clusterEvents = cluster.read();
  EXPECT_EQ(clusterEvents.size(), c.clusterEvents);
  if (c.payloadBytes % 8 != 0 && !clusterEvents.empty()) {
    EXPECT_EQ(clusterEvents.back().timestamp, 0u) << "the missing half of a trailing event reads as 0";
  }
  atismodule::AtisModule atis(4, m.outgoing, m.incoming);
  // The header still has id 3 while this module's is 4: the read does not go by the id. The
  // cluster must have emptied the shared queue by now, or its packet would be counted here as
  // well.
  m.incoming.enqueue(makePacket(c.header, payload));
  EXPECT_EQ(atis.read().size(), c.atisEvents);
}

INSTANTIATE_TEST_SUITE_P(Payloads, PlexaEventModuleRead,
                         testing::Values(EventCountCase{"SixteenBytes", 0x0000030F, 16, 2, 4},
                                         EventCountCase{"ThreeBytes", 0x00000302, 3, 0, 0},
                                         EventCountCase{"TwelveBytes", 0x0000030B, 12, 2, 3},
                                         EventCountCase{"ThirteenBytes", 0x0000030C, 13, 2, 3},
                                         EventCountCase{"NotRaw", 0x000F430F, 16, 0, 0}),
                         [](const testing::TestParamInfo<EventCountCase>& info) { return info.param.name; });

// A module read that finds nothing runs the board's link check, which raises
// once the board has gone; what arrived before is read first, unchecked.
struct LinkCheckedReadCase {
  const char* name;
  std::uint32_t header;
  std::vector<std::uint8_t> payload;
  // Builds the module over the queues and the check; returns its read, giving
  // the number of records read.
  std::function<std::function<std::size_t()>(Modules&, std::function<void()>)> build;
};

class PlexaLinkCheckedRead : public testing::TestWithParam<LinkCheckedReadCase> {};

TEST_P(PlexaLinkCheckedRead, ReadsWhatArrivedThenRaisesTheChecksError) {
  const LinkCheckedReadCase& c = GetParam();
  Modules m;
  int checks = 0;
  const auto read = c.build(m, [&checks] {
    ++checks;
    throw std::runtime_error("Board B stopped: gone");
  });
  m.incoming.enqueue(makePacket(c.header, c.payload));
  // The payload holds exactly one record for the module, so this read succeeds without the check;
  // the next one finds the queue empty and has to call it.
  EXPECT_EQ(read(), 1u);
  EXPECT_EQ(checks, 0) << "a read that found records asked the board";
  try {
    read();
    ADD_FAILURE() << "an empty read of a board that has gone answered";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "Board B stopped: gone");
  }
  EXPECT_EQ(checks, 1);
}

TEST(PlexaUncheckedRead, AModuleWithoutACheckReadsNothingQuietly) {
  Modules m;
  EXPECT_TRUE(cluster::Cluster(3, m.outgoing, m.incoming).read().empty());
  EXPECT_TRUE(atismodule::AtisModule(4, m.outgoing, m.incoming).read().empty());
  EXPECT_TRUE(adc::Adc(1, m.outgoing, m.incoming).get_samples().empty());
}

// Makes the build member of a LinkCheckedReadCase for a module type with an (id, outgoing,
// incoming, check) constructor. The returned callable holds the module through a shared_ptr, since
// std::function needs a copyable target and the module has to live on after build returns. The
// queues belong to Modules, which must outlive the callable.
template <class Module, class Read>
std::function<std::function<std::size_t()>(Modules&, std::function<void()>)> checkedModule(int id,
                                                                                           Read read) {
  return [id, read](Modules& m, std::function<void()> check) -> std::function<std::size_t()> {
    auto module = std::make_shared<Module>(id, m.outgoing, m.incoming, std::move(check));
    return [module, read] { return (module.get()->*read)().size(); };
  };
}

INSTANTIATE_TEST_SUITE_P(
    Reads, PlexaLinkCheckedRead,
    testing::Values(LinkCheckedReadCase{"Cluster", 0x00000307, std::vector<std::uint8_t>(8, 0xFF),
                                        checkedModule<cluster::Cluster>(3, &cluster::Cluster::read)},
                    LinkCheckedReadCase{
                        "AtisModule", 0x00000403, std::vector<std::uint8_t>(4, 0xFF),
                        checkedModule<atismodule::AtisModule>(4, &atismodule::AtisModule::read)},
                    LinkCheckedReadCase{"Adc",
                                        0x07134113,
                                        {0x07, 0, 0, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 8, 0},
                                        checkedModule<adc::Adc>(1, &adc::Adc::get_samples)}),
    [](const testing::TestParamInfo<LinkCheckedReadCase>& info) { return info.param.name; });

// Every command of a module with a link check runs it first: a board that
// has gone raises the check's error, and nothing is queued for it.
struct LinkCheckedCommandCase {
  const char* name;
  // Builds the module over the queues and the check, and gives one command.
  std::function<void(Modules&, std::function<void()>)> command;
};

class PlexaLinkCheckedCommand : public testing::TestWithParam<LinkCheckedCommandCase> {};

// The packets but the route a module sends when it is built (format bits 10).
std::vector<Packet> commandsIn(std::vector<Packet> packets) {
  // 0xC000 masks the two format bits: 0x00008301 is dropped, while 0x0000C303 and 0x00000307 stay.
  std::erase_if(packets, [](const Packet& packet) { return (packet.header & 0xC000) == 0x8000; });
  return packets;
}

TEST_P(PlexaLinkCheckedCommand, RaisesTheChecksErrorAndQueuesNothing) {
  Modules m;
  bool gone = false;
  const auto check = [&gone] {
    if (gone) throw std::runtime_error("Board B stopped: gone");
  };
  gone = true;
  try {
    GetParam().command(m, check);
    ADD_FAILURE() << "a command to a board that has gone answered";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "Board B stopped: gone");
  }
  // A cluster or ATIS module may have queued its route before the command was refused, so that
  // packet is left out of the count.
  EXPECT_TRUE(commandsIn(sent(m.outgoing)).empty());
}

TEST_P(PlexaLinkCheckedCommand, IsSentWhileTheBoardIsThere) {
  Modules m;
  GetParam().command(m, [] {});
  EXPECT_EQ(commandsIn(sent(m.outgoing)).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, PlexaLinkCheckedCommand,
    testing::Values(
        LinkCheckedCommandCase{
            "ClusterStart",
            [](Modules& m, std::function<void()> check) {
              cluster::Cluster(3, m.outgoing, m.incoming, std::move(check)).start(1, 2, 3, 4, 5, 6);
            }},
        LinkCheckedCommandCase{
            "ClusterSendEvent",
            [](Modules& m, std::function<void()> check) {
              cluster::Cluster(3, m.outgoing, m.incoming, std::move(check)).sendEvent(1, 2);
            }},
        LinkCheckedCommandCase{
            "ClusterSendConfig",
            [](Modules& m, std::function<void()> check) {
              cluster::Cluster(3, m.outgoing, m.incoming, std::move(check)).sendConfig(1, 2);
            }},
        LinkCheckedCommandCase{
            "AtisModuleSendConfig",
            [](Modules& m, std::function<void()> check) {
              atismodule::AtisModule(4, m.outgoing, m.incoming, std::move(check)).sendConfig(1, 2);
            }},
        LinkCheckedCommandCase{"StopWatchReset",
                               [](Modules& m, std::function<void()> check) {
                                 timestamp::StopWatch(m.outgoing, std::move(check)).reset();
                               }},
        LinkCheckedCommandCase{"StopWatchSetEnableValue",
                               [](Modules& m, std::function<void()> check) {
                                 timestamp::StopWatch(m.outgoing, std::move(check)).setEnableValue(true);
                               }},
        LinkCheckedCommandCase{"StopWatchSetBasePeriod",
                               [](Modules& m, std::function<void()> check) {
                                 timestamp::StopWatch(m.outgoing, std::move(check)).setBasePeriod(2e-8f);
                               }}),
    [](const testing::TestParamInfo<LinkCheckedCommandCase>& info) { return info.param.name; });

}  // namespace
}  // namespace plexa::modules
