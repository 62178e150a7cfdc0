// The chip module's streaming path with a codec of the test's own: each read's
// events reach the sink as one batch, and read answers are paired with the
// requests in the order both came, wherever they lie in the read.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "chipkit/detail/PlexaChipModuleImpl.h"
#include "plexa/PacketBuffer.h"
#include "plexa/PacketQueue.h"
#include "plexa/PacketView.h"

namespace {

// Every payload word is an event: a plain value, or (top bit set) the bare
// answer to the oldest read request still pending. The word FailWord makes
// the decoder fail.
struct Value {
  std::uint32_t value;
  bool operator==(const Value&) const = default;
};
struct Answer {
  std::uint32_t value;
  bool operator==(const Answer&) const = default;
};
struct Resolved {
  int address;  // -1 for an answer that no request waited for
  std::uint32_t value;
  bool operator==(const Resolved&) const = default;
};
struct ReadRequest {
  int address;
};

constexpr std::uint32_t AnswerBit = 0x80000000;
constexpr std::uint32_t FailWord = 0x7FFFFFFF;

struct TestCodec {
  using InputEvent = ReadRequest;
  using OutputEvent = std::variant<Value, Answer, Resolved>;
  using ContextSensitiveEvent = Answer;
  static constexpr const char* loggerName = "chipkit::PlexaChipModuleTest";
  static constexpr std::uint16_t routeWord = 0x0002;

  static std::vector<chipkit::WordRun> encode(const std::vector<InputEvent>& events) {
    chipkit::WordRun run{{plexa::HdrExtFmt::Plain, plexa::PktFmt::Raw, 4}, {}};
    for (const auto& event : events) run.words.push_back(static_cast<std::uint64_t>(event.address));
    return {run};
  }
  static std::size_t eventCapacity(const plexa::PacketView& packet) { return packet.size() / 4; }
  static void decode(const plexa::PacketView& packet, std::vector<OutputEvent>& events) {
    for (std::size_t offset = 0; offset + 4 <= packet.size(); offset += 4) {
      std::uint32_t word = 0;
      std::memcpy(&word, packet.payload + offset, 4);
      if (word == FailWord) throw std::runtime_error("undecodable word");
      if ((word & AnswerBit) != 0) {
        events.emplace_back(Answer{word & ~AnswerBit});
      } else {
        events.emplace_back(Value{word});
      }
    }
  }
  // Packets that waited in the module's queue.
  static std::size_t eventCapacity(const plexa::PacketBuffer& packet) {
    return eventCapacity(viewOf(packet));
  }
  static void decode(const plexa::PacketBuffer& packet, std::vector<OutputEvent>& events) {
    decode(viewOf(packet), events);
  }
  static plexa::PacketView viewOf(const plexa::PacketBuffer& packet) {
    return {packet.header, packet.payload.data()};
  }
  static bool expectAnswers(std::deque<InputEvent>& pending, bool readBack,
                            const std::vector<InputEvent>& batch) {
    pending.insert(pending.end(), batch.begin(), batch.end());
    return readBack;
  }
  static OutputEvent resolveAnswer(const Answer& answer, std::deque<InputEvent>& pending) {
    if (pending.empty()) return Resolved{-1, answer.value};
    const int address = pending.front().address;
    pending.pop_front();
    return Resolved{address, answer.value};
  }
};

using Module = chipkit::PlexaChipModule<TestCodec>;
using Events = std::vector<TestCodec::OutputEvent>;

// One packet's payload in memory as the reader/writer would hold it.
struct Packet {
  explicit Packet(const std::vector<std::uint32_t>& words) : payload(words.size() * 4) {
    std::memcpy(payload.data(), words.data(), payload.size());
  }
  plexa::PacketView view() const {
    return {(2u << 8) | static_cast<std::uint32_t>(payload.size() - 1), payload.data()};
  }
  std::vector<std::uint8_t> payload;
};

class PlexaChipModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(module.streamOutputTo([this](Module::OutputBatch batch) { batches.push_back(*batch); }));
  }
  void receive(const std::vector<std::vector<std::uint32_t>>& read) {
    std::vector<Packet> packets;
    for (const auto& words : read) packets.emplace_back(words);
    std::vector<plexa::PacketView> views;
    for (const auto& packet : packets) views.push_back(packet.view());
    module.receive(views);
  }
  void request(std::initializer_list<int> addresses) {
    std::vector<ReadRequest> requests;
    for (const int address : addresses) requests.push_back({address});
    module.write(requests);
  }

  plexa::PacketQueue outgoing;
  Module module{2, outgoing, [] {}};
  std::vector<Events> batches;
};

// Answers at the start, in the middle and at the end of packets, next to each
// other and alone among many plain values; the last one finds no request.
TEST_F(PlexaChipModuleTest, AnswersPairWithRequestsInOrderWhereverTheyLieInARead) {
  request({10, 11, 12, 13, 14, 15});
  std::vector<std::uint32_t> first{AnswerBit | 100};
  for (std::uint32_t v = 1; v <= 6; ++v) first.push_back(v);
  first.push_back(AnswerBit | 101);
  std::vector<std::uint32_t> second{AnswerBit | 102, 7, 8, 9, 10, 11, 12, AnswerBit | 103, AnswerBit | 104};
  std::vector<std::uint32_t> third{13, 14, 15, 16, 17, 18, 19, 20, 21, AnswerBit | 105, AnswerBit | 106};
  receive({first, second, third});
  ASSERT_EQ(batches.size(), 1u) << "one batch per read";
  Events expected{Resolved{10, 100}};
  for (std::uint32_t v = 1; v <= 6; ++v) expected.emplace_back(Value{v});
  expected.emplace_back(Resolved{11, 101});
  expected.emplace_back(Resolved{12, 102});
  for (std::uint32_t v = 7; v <= 12; ++v) expected.emplace_back(Value{v});
  expected.emplace_back(Resolved{13, 103});
  expected.emplace_back(Resolved{14, 104});
  for (std::uint32_t v = 13; v <= 21; ++v) expected.emplace_back(Value{v});
  expected.emplace_back(Resolved{15, 105});
  expected.emplace_back(Resolved{-1, 106});
  EXPECT_EQ(batches[0], expected);
}

// A codec may tell, packet by packet, whether it appended an answer; a read is
// then looked through for answers when any of its packets told of one,
// wherever that packet lies in the read.
struct TellingCodec : TestCodec {
  using TestCodec::decode;
  static bool decode(const plexa::PacketView& packet, std::vector<OutputEvent>& events) {
    const std::size_t first = events.size();
    TestCodec::decode(packet, events);
    for (std::size_t i = first; i < events.size(); ++i) {
      if (std::holds_alternative<Answer>(events[i])) return true;
    }
    return false;
  }
};

TEST(PlexaChipModuleTellingCodec, AnswersPairWhicheverPacketOfTheReadToldOfThem) {
  plexa::PacketQueue outgoing;
  chipkit::PlexaChipModule<TellingCodec> module{2, outgoing, [] {}};
  std::vector<Events> batches;
  ASSERT_TRUE(module.streamOutputTo([&batches](auto batch) { batches.push_back(*batch); }));
  module.write(std::vector<ReadRequest>{{10}, {11}, {12}});
  const auto receive = [&module](const std::vector<std::vector<std::uint32_t>>& read) {
    std::vector<Packet> packets;
    for (const auto& words : read) packets.emplace_back(words);
    std::vector<plexa::PacketView> views;
    for (const auto& packet : packets) views.push_back(packet.view());
    module.receive(views);
  };
  receive({{AnswerBit | 1, 5}, {6, 7}});
  receive({{8}, {9}});
  receive({{3}, {4, AnswerBit | 2}});
  ASSERT_EQ(batches.size(), 3u);
  EXPECT_EQ(batches[0], (Events{Resolved{10, 1}, Value{5}, Value{6}, Value{7}}));
  EXPECT_EQ(batches[1], (Events{Value{8}, Value{9}}));
  EXPECT_EQ(batches[2], (Events{Value{3}, Value{4}, Resolved{11, 2}}));
}

// A read that fails to decode reaches no one and fails the next read(); the
// answers decoded before the failure still took their requests, so the next
// answer pairs with the request after them.
TEST_F(PlexaChipModuleTest, AFailedReadFailsTheNextReadAndKeepsTheRequestsInStep) {
  request({1, 2, 3});
  EXPECT_THROW(receive({{AnswerBit | 50, 5, AnswerBit | 51}, {FailWord}}), std::runtime_error);
  EXPECT_TRUE(batches.empty());
  EXPECT_THROW(module.read(), std::runtime_error);
  EXPECT_TRUE(module.read().empty()) << "the failure is raised once";
  receive({{AnswerBit | 52}});
  ASSERT_EQ(batches.size(), 1u);
  EXPECT_EQ(batches[0], (Events{Resolved{3, 52}}));
}

// Batches handed to the sink and still held there keep their events while
// later reads go out in batches of their own.
TEST_F(PlexaChipModuleTest, BatchesStillHeldKeepTheirEvents) {
  std::vector<Module::OutputBatch> held;
  ASSERT_TRUE(
      module.streamOutputTo([&held](Module::OutputBatch batch) { held.push_back(std::move(batch)); }));
  for (std::uint32_t n = 0; n < 3 * chipkit::BatchPool<TestCodec::OutputEvent>::MaxKept; ++n) {
    receive({{n, n + 1}});
    if (n % 3 == 0) held[held.size() - 1].reset();
  }
  for (std::uint32_t n = 0; n < held.size(); ++n) {
    if (n % 3 == 0) continue;
    EXPECT_EQ(*held[n], (Events{Value{n}, Value{n + 1}})) << n;
  }
}

// A codec that refuses requests for negative addresses.
struct RefusingCodec : TestCodec {
  static std::vector<chipkit::WordRun> encode(const std::vector<InputEvent>& events) {
    for (const auto& event : events) {
      if (event.address < 0)
        throw std::invalid_argument("address " + std::to_string(event.address) + " refused");
    }
    return TestCodec::encode(events);
  }
};

// A board that has gone raises its own text for every write, whatever the
// batch holds: events the codec refuses as well as events it takes, and an
// empty batch. Nothing goes out and no request is kept for the answers. A
// board that is there refuses the events the codec refuses, after the others
// went out.
TEST(PlexaChipModuleRefusingCodec, AGoneBoardRaisesItsTextBeforeAnyRefusal) {
  const std::string gone = "Board FX3 (bus 1, address 4) does not answer: it has gone";
  struct Case {
    bool boardGone;
    std::vector<ReadRequest> batch;
    std::string raised;  // empty: none
    bool refusal;        // RefusedEvents rather than the board's text
    std::size_t packets;
  };
  const std::vector<Case> cases{
      {true, {{-1}, {-2}}, gone, false, 0},
      {true, {{-1}}, gone, false, 0},
      {true, {{1}, {-1}}, gone, false, 0},
      {true, {{1}, {2}}, gone, false, 0},
      {true, {}, gone, false, 0},
      {false, {{-1}, {-2}}, "address -1 refused; no event of the batch was sent", true, 0},
      {false, {{1}, {-1}}, "address -1 refused; the other event of the batch was sent", true, 1},
      {false, {}, "", false, 0},
  };
  for (std::size_t n = 0; n < cases.size(); ++n) {
    const Case& c = cases[n];
    plexa::PacketQueue outgoing;
    bool boardGone = false;
    chipkit::PlexaChipModule<RefusingCodec> module{2, outgoing, [&boardGone, &gone] {
                                                     if (boardGone) throw std::runtime_error(gone);
                                                   }};
    ASSERT_TRUE(outgoing.dequeue());  // the route packet
    boardGone = c.boardGone;
    std::vector<Events> batches;
    ASSERT_TRUE(module.streamOutputTo([&batches](auto batch) { batches.push_back(*batch); }));
    std::string raised;
    bool refusal = false;
    try {
      module.write(c.batch);
    } catch (const chipkit::RefusedEvents& error) {
      raised = error.what();
      refusal = true;
    } catch (const std::runtime_error& error) {
      raised = error.what();
    }
    EXPECT_EQ(raised, c.raised) << "case " << n;
    EXPECT_EQ(refusal, c.refusal) << "case " << n;
    std::size_t packets = 0;
    while (outgoing.dequeue()) ++packets;
    EXPECT_EQ(packets, c.packets) << "case " << n;
    // The board back: the next request is the first an answer finds, after
    // those of the batch that went out.
    boardGone = false;
    module.write(std::vector<ReadRequest>{{20}});
    Packet answers({AnswerBit | 7, AnswerBit | 8});
    const std::vector<plexa::PacketView> views{answers.view()};
    module.receive(views);
    ASSERT_EQ(batches.size(), 1u) << "case " << n;
    EXPECT_EQ(batches[0], (c.packets == 1 ? Events{Resolved{1, 7}, Resolved{20, 8}}
                                          : Events{Resolved{20, 7}, Resolved{-1, 8}}))
        << "case " << n;
  }
}

}  // namespace
