// The iniVation cameras against simulated cameras behind the library layer:
// opening and configuration, device ids, the reader's decoding of the known
// pattern (tests/sim/camera/README.md), start and stop in every order, the
// reader waking on data and on a stop, library errors and an unplug.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "camera/event/DvsEvent.h"
#include "camera/inivation/Davis.h"
#include "camera/inivation/DvXplorer.h"
#include "device/DeviceInfo.h"
#include "graph/nodes/BufferSinkNode.h"
#include "libcaer/Backend.h"
#include "sim/helvo1/SimHelvo1Board.h"
#include "support/CapturedLog.h"
#include "support/ThreadsAtTheEnd.h"

namespace camera::inivation {
namespace {

using event::DvsEvent;
using simcaer::CameraConfigWrite;
using simcaer::CameraKind;

device::DeviceInfo infoAt(std::uint32_t bus, std::uint32_t address, std::string serial = "") {
  device::DeviceInfo info;
  info.serial_number = std::move(serial);
  info.usb_bus_number = bus;
  info.usb_device_address = address;
  return info;
}

struct Expected {
  std::uint16_t x, y;
  bool polarity;
  std::int64_t timestamp;
};

// The pattern's twelve events as the decoding rule gives them: x from bits
// 17-31, y from bits 2-16, polarity from bit 1, the timestamp sign-extended.
const std::vector<Expected> patternEvents{
    {20, 10, false, 100},  {30, 15, true, 200},   {40, 20, false, 300},   {50, 25, true, 400},
    {60, 30, false, 500},  {70, 35, true, 600},   {80, 40, false, 700},   {90, 45, true, 800},
    {100, 50, false, 900}, {110, 55, true, 1000}, {120, 60, false, 1100}, {130, 65, true, -2147483643},
};

void expectEvents(const std::vector<DvsEvent>& got, const std::vector<Expected>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].x, want[i].x) << i;
    EXPECT_EQ(got[i].y, want[i].y) << i;
    EXPECT_EQ(got[i].polarity, want[i].polarity) << i;
    EXPECT_EQ(got[i].timestamp, want[i].timestamp) << i;
  }
}

struct DecodeCase {
  const char* name;
  std::uint32_t word;
  std::int32_t timestamp;
  Expected event;
};

class PolarityDecoding : public testing::TestWithParam<DecodeCase> {};

TEST_P(PolarityDecoding, TakesXYAndPolarityFromTheirBitsAndWidensTheTimestamp) {
  const auto& c = GetParam();
  const auto event = detail::decodePolarityEvent(c.word, c.timestamp);
  EXPECT_EQ(event.x, c.event.x);
  EXPECT_EQ(event.y, c.event.y);
  EXPECT_EQ(event.polarity, c.event.polarity);
  EXPECT_EQ(event.timestamp, c.event.timestamp);
}

// Words written out bit by bit: x in 17-31, y in 2-16, polarity 1, valid 0.
INSTANTIATE_TEST_SUITE_P(
    Words, PolarityDecoding,
    testing::Values(DecodeCase{"Worked", (5U << 17) | (7U << 2) | 0b11U, 12, {5, 7, true, 12}},
                    DecodeCase{"ValidMarkIgnored", (5U << 17) | (7U << 2) | 0b10U, 12, {5, 7, true, 12}},
                    DecodeCase{"AllOnes", 0xFFFFFFFFU, -1, {32767, 32767, true, -1}},
                    DecodeCase{"WidestFieldsNoPolarity", 0xFFFFFFFDU, 0, {32767, 32767, false, 0}},
                    DecodeCase{"PolarityAlone", 0b10U, 0, {0, 0, true, 0}},
                    DecodeCase{"LowestYBitIsNoPolarity", 0b100U, 0, {0, 1, false, 0}},
                    DecodeCase{"LowestXBit", 1U << 17, 0, {1, 0, false, 0}},
                    DecodeCase{"TopYBit", 1U << 16, 0, {0, 0x4000, false, 0}},
                    DecodeCase{"NegativeTimestamp", 0, INT32_MIN, {0, 0, false, -2147483648LL}}),
    [](const auto& info) { return std::string(info.param.name); });

// The reader's log lines, as "<priority> <message>", while it lives.
struct ReaderLog : testsupport::CapturedLog {
  ReaderLog() : CapturedLog("camera::inivation::CameraReader") {}
};

class CameraTest : public ::testing::Test {
 protected:
  void SetUp() override {
    backend = std::make_shared<simcaer::SimCaerBackend>();
    libcaer::backend::install(backend);
  }
  void TearDown() override { libcaer::backend::install(nullptr); }

  std::vector<DvsEvent> collect(graph::nodes::BufferSinkNode<DvsEvent>& sink, std::uint64_t n) {
    return sink.getNEvents(n, std::chrono::milliseconds(5000), {});
  }

  std::shared_ptr<simcaer::SimCaerBackend> backend;
};

TEST_F(CameraTest, DavisPrintsItsInformationAndSetsThePhotoreceptorBiases) {
  const auto camera = backend->plugCamera(CameraKind::Davis240, "D240A", 2, 5);
  testing::internal::CaptureStdout();
  Davis davis(infoAt(2, 5, "D240A"));
  const auto printed = testing::internal::GetCapturedStdout();
  const auto id = camera->openedId();
  EXPECT_EQ(printed, "DAVIS240 ID-" + std::to_string(id) + " SN-D240A [2:5] --- ID: " + std::to_string(id) +
                         ", Master: 1, DVS X: 240, DVS Y: 180, Logic: 18.\n"
                         "New bias values --- PR-coarse: 2, PR-fine: 116, PRSF-coarse: 1, PRSF-fine: 33.\n");
  EXPECT_EQ(camera->defaultConfigCount(), 1);
  // Coarse-fine words: enabled (bit 0), P type (sexN, bit 1, clear), normal
  // type (bit 2), normal current (bit 3), fine in bits 4-11, coarse in 12-14.
  EXPECT_EQ(camera->configWrites(), (std::vector<CameraConfigWrite>{{5, 8, 0x2000U | (116U << 4) | 0xDU},
                                                                    {5, 9, 0x1000U | (33U << 4) | 0xDU}}));
  EXPECT_FALSE(camera->acquiring());
}

TEST_F(CameraTest, BothDavisModelsGetTheSameBiasWords) {
  const auto d240 = backend->plugCamera(CameraKind::Davis240, "D240B", 1, 3);
  const auto d346 = backend->plugCamera(CameraKind::Davis346, "D346B", 1, 4);
  testing::internal::CaptureStdout();
  Davis first(infoAt(1, 3, "D240B"));
  Davis second(infoAt(1, 4, "D346B"));
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(d240->configWrites(), d346->configWrites());
}

TEST_F(CameraTest, DvXplorerPrintsTwoLinesSetsBlockingAndNoBias) {
  const auto camera = backend->plugCamera(CameraKind::DvXplorer, "DVX1", 3, 7);
  testing::internal::CaptureStdout();
  DvXplorer dvx(infoAt(3, 7, "DVX1"));
  const auto printed = testing::internal::GetCapturedStdout();
  const auto id = std::to_string(camera->openedId());
  const std::string name = "DVXplorer ID-" + id + " SN-DVX1 [3:7]";
  EXPECT_EQ(printed, name + " --- ID: " + id + ", DVS X: 640, DVS Y: 480, Firmware: 7, Logic: 9.\n" + name +
                         " --- ID: " + id + ", Master: 0, DVS X: 640, DVS Y: 480, Logic: 9.\n");
  EXPECT_EQ(camera->defaultConfigCount(), 1);
  EXPECT_EQ(camera->configWrites(), (std::vector<CameraConfigWrite>{{-2, 1, 1}}));
}

TEST_F(CameraTest, EachClassCountsItsDeviceIdsAndAFailedOpenUsesOneUp) {
  backend->plugCamera(CameraKind::Davis240, "IDS1", 4, 1);
  const auto davisNext = Davis::deviceId.load();
  const auto dvxNext = DvXplorer::deviceId.load();
  testing::internal::CaptureStdout();
  EXPECT_THROW(Davis(infoAt(9, 9)), std::runtime_error);  // nothing at 9:9
  {
    Davis davis(infoAt(4, 1));
    EXPECT_EQ(backend->camera("IDS1")->openedId(), davisNext + 1);
  }
  EXPECT_THROW(DvXplorer(infoAt(4, 1)), std::runtime_error);  // a DAVIS is no DVXplorer
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(Davis::deviceId.load(), davisNext + 2);
  EXPECT_EQ(DvXplorer::deviceId.load(), dvxNext + 1);
}

TEST_F(CameraTest, OnlyTheLowEightBitsOfBusAndAddressRestrict) {
  const auto camera = backend->plugCamera(CameraKind::Davis346, "LOW8", 1, 2);
  testing::internal::CaptureStdout();
  Davis davis(infoAt(257, 258));
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(camera->claimed());
}

TEST_F(CameraTest, TheSerialNumberRestrictsTheOpen) {
  backend->plugCamera(CameraKind::Davis240, "SER1", 1, 2);
  testing::internal::CaptureStdout();
  EXPECT_THROW(Davis(infoAt(0, 0, "OTHER")), std::runtime_error);
  testing::internal::GetCapturedStdout();
}

template <class Camera>
void readsThePattern(simcaer::SimCaerBackend& backend, CameraKind kind) {
  backend.plugCamera(kind, "PAT", 1, 9);
  testing::internal::CaptureStdout();
  Camera camera(infoAt(1, 9));
  testing::internal::GetCapturedStdout();
  graph::nodes::BufferSinkNode<DvsEvent> sink;
  ASSERT_TRUE(camera.getSourceNode().addDestination(sink.getInputChannel()));
  camera.start();
  const auto got = sink.getNEvents(12, std::chrono::milliseconds(5000), {});
  camera.stop();
  expectEvents(got, patternEvents);
}

TEST_F(CameraTest, DavisReadsThePolarityEventsOfThePattern) {
  readsThePattern<Davis>(*backend, CameraKind::Davis240);
}

TEST_F(CameraTest, DvXplorerReadsThePolarityEventsOfThePattern) {
  readsThePattern<DvXplorer>(*backend, CameraKind::DvXplorer);
}

TEST_F(CameraTest, StartStopInEveryOrderIsSound) {
  const auto sim = backend->plugCamera(CameraKind::Davis240, "ORDER", 1, 1);
  testing::internal::CaptureStdout();
  Davis camera(infoAt(1, 1));
  testing::internal::GetCapturedStdout();
  graph::nodes::BufferSinkNode<DvsEvent> sink;
  camera.getSourceNode().addDestination(sink.getInputChannel());

  camera.stop();  // before any start: nothing to stop
  camera.start();
  camera.start();  // a second start leaves the running reader alone
  EXPECT_EQ(sink.getNEvents(12, std::chrono::milliseconds(5000), {}).size(), 12U);
  camera.stop();
  camera.stop();
  EXPECT_FALSE(camera.isRunning());
  EXPECT_FALSE(sim->acquiring());
  EXPECT_EQ(sim->dataStartCount(), 1);

  camera.start();  // a new reader starts acquisition again
  EXPECT_EQ(sink.getNEvents(12, std::chrono::milliseconds(5000), {}).size(), 12U);
  EXPECT_EQ(sim->dataStartCount(), 2);
  // Each reader asks for blocking data gets (host module -2, parameter 1).
  const auto writes = sim->configWrites();
  ASSERT_EQ(writes.size(), 4U);
  EXPECT_EQ(writes[2], (CameraConfigWrite{-2, 1, 1}));
  EXPECT_EQ(writes[3], (CameraConfigWrite{-2, 1, 1}));
  // Destroyed while running: the reader is stopped first.
}

TEST_F(CameraTest, DestroyingARunningCameraStopsItsReaderAndClosesTheDevice) {
  const auto sim = backend->plugCamera(CameraKind::DvXplorer, "GONE", 1, 1);
  {
    testing::internal::CaptureStdout();
    DvXplorer camera(infoAt(1, 1));
    testing::internal::GetCapturedStdout();
    camera.start();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  EXPECT_FALSE(sim->acquiring());
  EXPECT_FALSE(sim->claimed());
}

TEST_F(CameraTest, TheProcessEndStopsTheReaderAndAcquisitionOfACameraThatIsNeverClosed) {
  testsupport::expectTheEndStopsTheThreadsOf([this] {
    backend->plugCamera(CameraKind::Davis240, "LEFT", 1, 2);
    auto* camera = new Davis(infoAt(1, 2));
    camera->start();
  });
}

TEST_F(CameraTest, TheProcessEndLeavesACameraThatWasClosedAlone) {
  testsupport::expectTheEndLeavesADestroyedOwnerAlone([this] {
    backend->plugCamera(CameraKind::Davis240, "SHUT", 1, 2);
    auto camera = std::make_unique<Davis>(infoAt(1, 2));
    camera->start();
    camera.reset();
  });
}

TEST_F(CameraTest, ACameraStartedAfterTheProcessEndIsRefusedAndStartsNoReader) {
  static Davis* camera = nullptr;
  testsupport::expectNothingStartsAfterTheEnd(
      [this] {
        backend->plugCamera(CameraKind::Davis240, "LATE", 1, 2);
        camera = new Davis(infoAt(1, 2));
      },
      [] {
        try {
          camera->start();
        } catch (const std::runtime_error& error) {
          const std::string text = error.what();
          const std::string ending = ": the process is ending.";
          if (text.size() > ending.size() &&
              text.compare(text.size() - ending.size(), ending.size(), ending) == 0)
            return std::string();
          return "refused with: " + text;
        }
        return std::string("the camera started after the end");
      });
}

TEST_F(CameraTest, AnUnpluggedCameraEndsItsReaderAndTheNextCallSaysSo) {
  const auto sim = backend->plugCamera(CameraKind::Davis346, "UNPLUG", 3, 4);
  testing::internal::CaptureStdout();
  Davis camera(infoAt(3, 4));
  testing::internal::GetCapturedStdout();
  graph::nodes::BufferSinkNode<DvsEvent> sink;
  camera.getSourceNode().addDestination(sink.getInputChannel());
  camera.start();
  ASSERT_EQ(sink.getNEvents(12, std::chrono::milliseconds(5000), {}).size(), 12U);
  const auto name = "DAVIS346 ID-" + std::to_string(sim->openedId()) + " SN-UNPLUG [3:4]";
  backend->unplugCamera("UNPLUG");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (camera.isRunning() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_FALSE(camera.isRunning());
  for (int call = 0; call < 2; ++call) {
    try {
      call == 0 ? camera.stop() : camera.start();
      ADD_FAILURE() << "call " << call << " did not fail";
    } catch (const std::runtime_error& error) {
      EXPECT_EQ(std::string(error.what()), name + ": the camera was unplugged.");
    }
  }
}

// Gone while stopped, no acquisition runs whose end could tell: the start
// finds it gone, and from then on the camera is in the state that an unplug
// while streaming leaves, whichever call comes next.
class CameraUnpluggedWhileStopped : public CameraTest, public testing::WithParamInterface<bool> {};

TEST_P(CameraUnpluggedWhileStopped, StartRaisesAndEveryLaterCallSaysSo) {
  const bool streamedBefore = GetParam();
  const auto sim = backend->plugCamera(CameraKind::DvXplorer, "DVX-ME", 1, 2);
  testing::internal::CaptureStdout();
  DvXplorer camera(infoAt(1, 2));
  testing::internal::GetCapturedStdout();
  graph::nodes::BufferSinkNode<DvsEvent> sink;
  camera.getSourceNode().addDestination(sink.getInputChannel());
  if (streamedBefore) {
    camera.start();
    ASSERT_EQ(collect(sink, 12).size(), 12U);
    camera.stop();
  }
  const auto name = "DVXplorer ID-" + std::to_string(sim->openedId()) + " SN-DVX-ME [1:2]";
  backend->unplugCamera("DVX-ME");
  EXPECT_NO_THROW(camera.stop()) << "nothing runs: a stop has nothing to find out";
  // start, stop, start, stop, start: each says the camera was unplugged.
  for (int call = 0; call < 5; ++call) {
    try {
      call % 2 == 0 ? camera.start() : camera.stop();
      ADD_FAILURE() << "call " << call << " did not fail";
    } catch (const std::runtime_error& error) {
      EXPECT_EQ(std::string(error.what()), name + ": the camera was unplugged.") << "call " << call;
    }
    EXPECT_FALSE(camera.isRunning()) << "call " << call;
  }
  EXPECT_TRUE(sink.getEvents().empty());
}

INSTANTIATE_TEST_SUITE_P(History, CameraUnpluggedWhileStopped, testing::Bool(), [](const auto& info) {
  return std::string(info.param ? "AfterAPlay" : "NeverStarted");
});

// A library error, the camera staying attached, is raised by the call that
// meets it, once; acquisition does not go on behind it, and the fault having
// passed, a later start streams.
struct LibraryErrorCase {
  const char* name;
  void (simcaer::SimCamera::*knob)(int);
  bool duringStop;  // met by the stop that ends a play, not by the start
  const char* text;
  bool logged;  // the reader's end is logged as fatal
};

class CameraLibraryError : public CameraTest, public testing::WithParamInterface<LibraryErrorCase> {};

TEST_P(CameraLibraryError, IsRaisedOnceByTheCallThatMeetsItAndALaterStartStreams) {
  const auto& param = GetParam();
  const auto sim = backend->plugCamera(CameraKind::Davis240, "TRANSIENT", 1, 9);
  testing::internal::CaptureStdout();
  Davis camera(infoAt(1, 9));
  testing::internal::GetCapturedStdout();
  graph::nodes::BufferSinkNode<DvsEvent> sink;
  camera.getSourceNode().addDestination(sink.getInputChannel());
  if (param.duringStop) {
    camera.start();
    ASSERT_EQ(collect(sink, 12).size(), 12U);
  }
  ReaderLog log;
  ((*sim).*param.knob)(1);
  const auto name = "DAVIS240 ID-" + std::to_string(sim->openedId()) + " SN-TRANSIENT [1:9]";
  try {
    param.duringStop ? camera.stop() : camera.start();
    ADD_FAILURE() << "the library error was not reported";
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(std::string(error.what()), name + param.text);
  }
  EXPECT_FALSE(camera.isRunning());
  EXPECT_FALSE(sim->acquiring());
  EXPECT_EQ(log.lines(), param.logged ? std::vector<std::string>{"FATAL reader ended: " + name + param.text}
                                      : std::vector<std::string>{});
  EXPECT_NO_THROW(camera.stop()) << "reported once";
  EXPECT_NO_THROW(camera.start());
  EXPECT_EQ(collect(sink, 12).size(), 12U);
  EXPECT_EQ(sim->dataStartCount(), 2) << "the one that met the error or ended in it, and the one after";
  EXPECT_NO_THROW(camera.stop());
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, CameraLibraryError,
    testing::Values(LibraryErrorCase{"DataStart", &simcaer::SimCamera::refuseDataStarts, false,
                                     ": failed to start data transfer.", false},
                    LibraryErrorCase{
                        "BlockingDataExchange", &simcaer::SimCamera::refuseConfigWrites, false,
                        ": failed to set configuration parameter, modAddr=-2, paramAddr=1, param=1.", false},
                    LibraryErrorCase{"DataStop", &simcaer::SimCamera::refuseDataStops, true,
                                     ": failed to stop data transfer.", true}),
    [](const auto& info) { return std::string(info.param.name); });

// A sink that nobody drains between plays holds the batches of many plays.
// They must come out as the camera read them: the pattern, play after play,
// however many reader runs put them in.
TEST_F(CameraTest, QuickSuccessivePlaysArriveInTheirOrder) {
  backend->plugCamera(CameraKind::DvXplorer, "PLAYS", 2, 3);
  testing::internal::CaptureStdout();
  DvXplorer camera(infoAt(2, 3));
  testing::internal::GetCapturedStdout();
  graph::nodes::BufferSinkNode<DvsEvent> perPlay;  // drained after each play
  graph::nodes::BufferSinkNode<DvsEvent> kept;     // drained at the end
  ASSERT_TRUE(camera.getSourceNode().addDestination(perPlay.getInputChannel()));
  ASSERT_TRUE(camera.getSourceNode().addDestination(kept.getInputChannel()));
  // Threads of the process come and go between plays, as they do in a hub,
  // so that a thread started for a play is seldom like the one before.
  constexpr int plays = 60;
  std::vector<std::thread> others;
  std::atomic<bool> release{false};
  for (int play = 0; play < plays; ++play) {
    others.emplace_back([&release] {
      while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    camera.start();
    ASSERT_EQ(collect(perPlay, 12).size(), 12U) << "play " << play;
    camera.stop();
  }
  release.store(true);
  for (auto& other : others) other.join();
  const auto got = kept.getEvents();
  ASSERT_EQ(got.size(), 12U * plays);
  for (int play = 0; play < plays; ++play) {
    for (std::size_t k = 0; k < 12; ++k) {
      const auto& event = got[12 * static_cast<std::size_t>(play) + k];
      ASSERT_EQ(event.x, patternEvents[k].x) << "play " << play << ", event " << k;
      ASSERT_EQ(event.timestamp, patternEvents[k].timestamp) << "play " << play << ", event " << k;
    }
  }
}

TEST_F(CameraTest, AContainerWithoutPolarityPacketsSendsNothing) {
  const auto sim = backend->plugCamera(CameraKind::Davis240, "NOPOL", 1, 8);
  sim->playPatternOnStart(false);
  testing::internal::CaptureStdout();
  Davis camera(infoAt(1, 8));
  testing::internal::GetCapturedStdout();
  graph::nodes::BufferSinkNode<DvsEvent> sink;
  camera.getSourceNode().addDestination(sink.getInputChannel());
  camera.start();
  while (!sim->acquiring()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  sim->emit({{0, {{1U, 1}}}, {2, {{6U, 2}}}, {3, {{7U, 3}}}});
  sim->emit({{1, {{(5U << 17) | (7U << 2) | 2U, 9}}}});  // valid mark clear
  const auto got = sink.getNEvents(2, std::chrono::milliseconds(300), {});
  camera.stop();
  expectEvents(got, {{5, 7, true, 9}});
}

// The reader sleeps in the library's blocking data get, which has no time
// limit of its own: only a container, or the end of acquisition, makes it
// return. So a reader that still sees its events, and a stop and a
// destruction that return at all, show that data and a stop wake it.
template <class Camera>
void wakesOnDataAndOnStop(simcaer::SimCaerBackend& backend, CameraKind kind) {
  const auto sim = backend.plugCamera(kind, "WAKE", 1, 6);
  sim->playPatternOnStart(false);
  testing::internal::CaptureStdout();
  Camera camera(infoAt(1, 6));
  testing::internal::GetCapturedStdout();
  graph::nodes::BufferSinkNode<DvsEvent> sink;
  ASSERT_TRUE(camera.getSourceNode().addDestination(sink.getInputChannel()));
  camera.start();
  const auto pattern = simcaer::SimCamera::pattern();
  for (std::size_t c = 0; c < pattern.size(); ++c) {
    sim->awaitWaitingGet();
    sim->emit(pattern[c]);
    const auto got = sink.getNEvents(6, std::chrono::milliseconds(10000), {});
    expectEvents(got, std::vector<Expected>(patternEvents.begin() + 6 * static_cast<std::ptrdiff_t>(c),
                                            patternEvents.begin() + 6 * static_cast<std::ptrdiff_t>(c + 1)));
  }
  sim->awaitWaitingGet();
  camera.stop();
  EXPECT_FALSE(camera.isRunning());
  EXPECT_FALSE(sim->acquiring());

  camera.start();  // and again, to be ended by the destructor
  sim->awaitWaitingGet();
}

TEST_F(CameraTest, Davis240ReaderWakesOnDataAndOnStop) {
  wakesOnDataAndOnStop<Davis>(*backend, CameraKind::Davis240);
}

TEST_F(CameraTest, Davis346ReaderWakesOnDataAndOnStop) {
  wakesOnDataAndOnStop<Davis>(*backend, CameraKind::Davis346);
}

TEST_F(CameraTest, DvXplorerReaderWakesOnDataAndOnStop) {
  wakesOnDataAndOnStop<DvXplorer>(*backend, CameraKind::DvXplorer);
}

TEST_F(CameraTest, DestroyingACameraWakesItsWaitingReader) {
  const auto sim = backend->plugCamera(CameraKind::Davis240, "WAKE-END", 1, 7);
  sim->playPatternOnStart(false);
  {
    testing::internal::CaptureStdout();
    Davis camera(infoAt(1, 7));
    testing::internal::GetCapturedStdout();
    camera.start();
    sim->awaitWaitingGet();
  }
  EXPECT_FALSE(sim->acquiring());
  EXPECT_FALSE(sim->claimed());
}

// A read that fails on a library error while the camera streams ends the
// reader by itself: the camera no longer runs and acquisition has stopped.
// The next start or stop raises the error, once; the fault having passed, the
// start after it plays the pattern again.
class CameraReadFailsWhileStreaming : public CameraTest, public testing::WithParamInterface<bool> {};

TEST_P(CameraReadFailsWhileStreaming, TheReaderEndsAndTheNextCallRaisesTheErrorOnce) {
  const bool startNext = GetParam();
  const auto sim = backend->plugCamera(CameraKind::Davis240, "READFAIL", 2, 2);
  testing::internal::CaptureStdout();
  Davis camera(infoAt(2, 2));
  testing::internal::GetCapturedStdout();
  graph::nodes::BufferSinkNode<DvsEvent> sink;
  camera.getSourceNode().addDestination(sink.getInputChannel());
  camera.start();
  ASSERT_EQ(collect(sink, 12).size(), 12U);
  ReaderLog log;
  sim->awaitWaitingGet();
  sim->failDataGets(1);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (camera.isRunning() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_FALSE(camera.isRunning());
  EXPECT_FALSE(sim->acquiring()) << "the reader stopped acquisition on its way out";

  const auto name = "DAVIS240 ID-" + std::to_string(sim->openedId()) + " SN-READFAIL [2:2]";
  EXPECT_EQ(log.lines(), std::vector<std::string>{"FATAL reader ended: " + name + ": failed to get data."});
  try {
    startNext ? camera.start() : camera.stop();
    ADD_FAILURE() << "the failed read was not reported";
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(std::string(error.what()), name + ": failed to get data.");
  }
  EXPECT_FALSE(camera.isRunning());
  EXPECT_EQ(sim->dataStartCount(), 1) << "the call that reports the error starts nothing";
  EXPECT_NO_THROW(camera.stop()) << "reported once";
  EXPECT_NO_THROW(camera.start());
  EXPECT_TRUE(camera.isRunning());
  expectEvents(collect(sink, 12), patternEvents);
  EXPECT_EQ(sim->dataStartCount(), 2);
  EXPECT_NO_THROW(camera.stop());
  EXPECT_FALSE(camera.isRunning());
  EXPECT_FALSE(sim->acquiring());
}

INSTANTIATE_TEST_SUITE_P(NextCall, CameraReadFailsWhileStreaming, testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "Start" : "Stop"); });

}  // namespace
}  // namespace camera::inivation
