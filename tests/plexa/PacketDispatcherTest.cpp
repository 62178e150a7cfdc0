/*
 * Checks how received packets find their consumer: by module and format in PacketDispatcher, by
 * link id in LinkPacketDispatcher, and by module into a queue in Plexa. Packets are built by hand
 * outside the buffer pool and moved into the dispatcher, which passes them to a handler or queue
 * or gives them to the pool. The tests tell these outcomes apart by what was recorded or drained
 * and by the pool's idle count.
 */
#include "plexa/PacketDispatcher.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "plexa/LinkPacketDispatcher.h"
#include "plexa/PacketTestSupport.h"
#include "plexa/Plexa.h"

namespace plexa {
namespace {

using test::makePacket;

std::uint32_t idleBuffers() {
  std::uint32_t inCirculation = 0;
  std::uint32_t inPool = 0;
  Plexa::getBufferPoolStats(inCirculation, inPool);
  return inPool;
}

// Records which handler received which packet header.
struct Recorder {
  std::vector<std::string> received;
  // The handler keeps a pointer to this recorder, so the recorder must outlive the dispatcher's
  // use of it. The packet is destroyed when the handler returns and does not go to the pool, so a
  // delivered packet leaves the idle count unchanged.
  pktfunc handler(std::string name) {
    return [this, name](std::unique_ptr<PacketBuffer> packet) {
      received.push_back(name + ":" + std::to_string(packet->header));
    };
  }
};

struct RouteCase {
  const char* name;
  std::uint32_t header;
  std::vector<std::uint8_t> payload;
  const char* expectedHandler;  // empty: back to the pool
};

class PlexaPacketDispatcherRouting : public testing::TestWithParam<RouteCase> {};

TEST_P(PlexaPacketDispatcherRouting, RoutesByModuleAndFormatCrosswise) {
  const RouteCase& c = GetParam();
  Recorder recorder;
  PacketDispatcher dispatcher;
  // Module 2 gets a handler under both formats, so a packet sent to the wrong one of the two shows
  // up by name.
  dispatcher.setDispatchEntryEv32(2, recorder.handler("setEv32"));
  dispatcher.setDispatchEntryRaw(2, recorder.handler("setRaw"));
  dispatcher.setDispatchEntryRaw(48, recorder.handler("module48"));

  const std::uint32_t idleBefore = idleBuffers();
  dispatcher.dispatch(makePacket(c.header, c.payload));
  if (std::string(c.expectedHandler).empty()) {
    EXPECT_TRUE(recorder.received.empty());
    // The packet was made outside the pool, so giving it back adds one idle buffer without one
    // having been taken first.
    EXPECT_EQ(idleBuffers(), idleBefore + 1) << "an unrouted packet goes back to the pool";
  } else {
    EXPECT_EQ(recorder.received, std::vector<std::string>{std::string(c.expectedHandler) + ":" + std::to_string(c.header)});
  }
}

// Raw packets reach the handler set as Ev32, and Ev32 packets the one set as Raw. In 0x00037003
// the second byte, 0x70, is 0x40 for Ev32 plus 0x30, module 48. 0x31 is module 49, one past the
// table: such a packet is recycled without an error.
INSTANTIATE_TEST_SUITE_P(
    Packets, PlexaPacketDispatcherRouting,
    testing::Values(RouteCase{"RawToTheEv32Entry", 0x00000203, {1, 2, 3, 4}, "setEv32"},
                    RouteCase{"Ev32ToTheRawEntry", 0x00034203, {1, 2, 3, 4}, "setRaw"},
                    RouteCase{"HighestModule", 0x00037003, {1, 2, 3, 4}, "module48"},
                    RouteCase{"NoHandlerInstalled", 0x00000503, {1, 2, 3, 4}, ""},
                    RouteCase{"ModuleBeyondTheTable", 0x00003103, {1, 2, 3, 4}, ""},
                    RouteCase{"RouteFormat", 0x00008203, {1, 2, 3, 4}, ""},
                    RouteCase{"ConfigFormat", 0x0000C203, {1, 2, 3, 4}, ""}),
    [](const testing::TestParamInfo<RouteCase>& info) { return info.param.name; });

TEST(PlexaPacketDispatcher, RefusesModuleIdsPastTheTableAndEmptyHandlers) {
  PacketDispatcher dispatcher;
  try {
    // 48 is the highest id the table takes, so 49 is the first one refused.
    dispatcher.setDispatchEntryRaw(49, [](std::unique_ptr<PacketBuffer>) {});
    FAIL() << "expected std::out_of_range";
  } catch (const std::out_of_range& error) {
    EXPECT_STREQ(error.what(), "moduleId is out of range.");
  }
  EXPECT_THROW(dispatcher.getDispatchEntryEv32(49), std::out_of_range);
  try {
    dispatcher.setDispatchEntryEv32(1, pktfunc{});
    FAIL() << "expected std::invalid_argument";
  } catch (const std::invalid_argument& error) {
    EXPECT_STREQ(error.what(), "Argument f must be a valid function.");
  }
}

TEST(PlexaPacketDispatcher, AThrowingHandlerPassesTheErrorToTheCaller) {
  PacketDispatcher dispatcher;
  dispatcher.setDispatchEntryEv32(2, [](std::unique_ptr<PacketBuffer>) { throw std::runtime_error("boom"); });
  EXPECT_THROW(dispatcher.dispatch(makePacket(0x00000203, {1, 2, 3, 4})), std::runtime_error);
  EXPECT_TRUE(dispatcher.getDispatchEntryEv32(2)) << "the handler stays installed";
}

struct LinkCase {
  const char* name;
  std::uint32_t header;
  std::vector<std::uint8_t> payload;
  bool reachesLink72;
};

class PlexaLinkPacketDispatcherRouting : public testing::TestWithParam<LinkCase> {};

TEST_P(PlexaLinkPacketDispatcherRouting, RoutesLinkPacketsByTheirFirstWord) {
  const LinkCase& c = GetParam();
  Recorder recorder;
  LinkPacketDispatcher dispatcher;
  dispatcher.setDispatchEntry(72, recorder.handler("link72"));
  const std::uint32_t idleBefore = idleBuffers();
  dispatcher.dispatch(makePacket(c.header, c.payload));
  EXPECT_EQ(recorder.received.size(), c.reachesLink72 ? 1u : 0u);
  // A delivered packet dies with the recorder's handler; any other adds one buffer to the pool.
  EXPECT_EQ(idleBuffers(), idleBefore + (c.reachesLink72 ? 0 : 1));
}

// The link id is the first payload word, least significant byte first: 72, 0, 0, 0 is link 72. It
// counts only in an Ev32 packet with the Link extension, so the same word under 0x000B410B or in a
// raw packet is not matched. The last case carries two of the id's four bytes and must not match,
// although they begin like 72.
INSTANTIATE_TEST_SUITE_P(
    Packets, PlexaLinkPacketDispatcherRouting,
    testing::Values(LinkCase{"RegisteredLinkId", 0x0E0B410B, {72, 0, 0, 0, 3, 0, 0, 0, 0x12, 0x34, 0, 0}, true},
                    LinkCase{"UnregisteredLinkId", 0x0E0B410B, {73, 0, 0, 0, 3, 0, 0, 0, 0x12, 0x34, 0, 0}, false},
                    LinkCase{"PlainEv32WithTheSameWord", 0x000B410B, {72, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0}, false},
                    LinkCase{"RawPacket", 0x0000010B, {72, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0}, false},
                    LinkCase{"LinkPacketShorterThanItsLinkId", 0x0E014101, {72, 0}, false}),
    [](const testing::TestParamInfo<LinkCase>& info) { return info.param.name; });

TEST(PlexaLinkPacketDispatcher, EntriesAreReplacedAndEmptyHandlersRefused) {
  Recorder recorder;
  LinkPacketDispatcher dispatcher;
  dispatcher.setDispatchEntry(72, recorder.handler("old"));
  dispatcher.setDispatchEntry(72, recorder.handler("new"));
  try {
    dispatcher.setDispatchEntry(72, pktfunc{});
    FAIL() << "expected std::runtime_error";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "Argument f must be a valid function!");
  }
  // The refused empty handler must leave the entry as it was, so "new" still answers.
  dispatcher.getDispatchEntry(72)(makePacket(0x0E034103, {72, 0, 0, 0}));
  EXPECT_EQ(recorder.received, std::vector<std::string>{"new:" + std::to_string(0x0E034103)});
}

TEST(PlexaObject, DispatchPacketsDeliversToEnabledEntriesOnly) {
  Plexa plexa;
  PacketQueue module2;
  // Dispatched packets land in this very queue, so it has to exist for as long as the entry is in
  // use.
  plexa.setDispatchEntry(2, module2);
  for (std::uint32_t header : {0x00000203u, 0x00000203u, 0x00000503u, 0x00003F03u}) {
    plexa.incomingQueue.enqueue(makePacket(header, {1, 2, 3, 4}));
  }
  const std::uint32_t idleBefore = idleBuffers();
  // The result counts delivered packets only: two of the four. Module 5 has no entry and 63 lies
  // past the table, yet neither stops the loop.
  EXPECT_EQ(plexa.dispatchPackets(), 2u);
  EXPECT_EQ(test::drain(module2).size(), 2u);
  EXPECT_EQ(idleBuffers(), idleBefore + 2) << "modules 5 and 63 go back to the pool";

  plexa.removeDispatchEntry(2);
  plexa.incomingQueue.enqueue(makePacket(0x00000203, {1, 2, 3, 4}));
  EXPECT_EQ(plexa.dispatchPackets(), 0u);
  EXPECT_THROW(plexa.setDispatchEntry(49, module2), std::out_of_range);
}

TEST(PlexaObject, SendPacketPreparesItForTheWire) {
  Plexa plexa;
  auto packet = Plexa::getRawPacketBuffer(2, HdrExtFmt::Plain, PktFmt::Raw);
  packet->push_back(0x0504030201, 5);
  // The buffer arrives with header 0x00000200; the 04 seen below is its five bytes minus one,
  // which shows that sendPacket ran the length step itself.
  plexa.sendPacket(std::move(packet));
  auto sent = plexa.outgoingQueue.dequeue();
  ASSERT_TRUE(sent.has_value());
  EXPECT_EQ((*sent)->header, 0x00000204u);
}

}  // namespace
}  // namespace plexa
