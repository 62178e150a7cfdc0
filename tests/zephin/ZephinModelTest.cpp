// The zephin chip model over a device of the test's own: construction,
// applying configurations, and the numbering of neurons on the way to and
// from the chip.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "support/ThreadsAtTheEnd.h"
#include "zephin/ConfigurationFixtures.h"
#include "zephin/ZephinModel.h"

namespace zephin {
namespace {

using zephin::fixtures::withSizes;

using configuration::OutputNeuron;
using configuration::ReservoirNeuron;
using configuration::Weights;
using configuration::ZephinConfiguration;
using event::InputEvent;
using event::OutputEvent;

// Records every call; answers reads from a list the test fills.
class RecordingDevice : public ZephinDeviceAPIInterface {
 public:
  std::vector<OutputEvent> read() override {
    std::lock_guard lock(mutex);
    if (!gone.empty()) throw std::runtime_error(gone);
    return std::exchange(output, {});
  }
  void write(const std::vector<InputEvent>& events) override {
    std::lock_guard lock(mutex);
    if (failWrites) throw std::runtime_error("link down.");
    if (failNextWrite.exchange(false)) throw std::runtime_error("transfer timed out");
    if (!events.empty()) writes.push_back(events);
    if (!events.empty()) order.push_back("write " + std::to_string(events.size()));
  }
  void powerOn() override { record("powerOn"); }
  void assertReset() override { record("assertReset"); }
  void deassertReset() override { record("deassertReset"); }
  void setOperationMode(OperationMode mode) override {
    record("setOperationMode " + std::to_string(static_cast<int>(mode)));
    std::this_thread::sleep_for(settingTime);
  }
  void setTimestamp(std::uint32_t timestamp) override { record("setTimestamp " + std::to_string(timestamp)); }
  void setReadoutMemories(const std::vector<MemoryRange>& ranges) override {
    record("setReadoutMemories " + std::to_string(ranges.size()));
    std::lock_guard lock(mutex);
    readoutRanges = ranges;
  }
  bool checkCommunication() override {
    record("checkCommunication");
    std::lock_guard lock(mutex);
    checkedAt = std::chrono::steady_clock::now();
    return answers;
  }

  // Records the call, then fails it if it is the one to fail.
  void record(const std::string& call) {
    std::lock_guard lock(mutex);
    calls.push_back(call);
    order.push_back(call);
    if (call == "deassertReset") releasedAt = std::chrono::steady_clock::now();
    if (!failAt.empty() && call.rfind(failAt, 0) == 0) throw std::runtime_error("board gone");
  }
  void give(std::vector<OutputEvent> events) {
    std::lock_guard lock(mutex);
    output.insert(output.end(), events.begin(), events.end());
  }
  std::vector<std::vector<InputEvent>> takeWrites() {
    std::lock_guard lock(mutex);
    return std::exchange(writes, {});
  }
  // The writes and the calls, in the order they came.
  std::vector<std::string> takeOrder() {
    std::lock_guard lock(mutex);
    return std::exchange(order, {});
  }
  std::vector<std::string> takeCalls() {
    std::lock_guard lock(mutex);
    return std::exchange(calls, {});
  }

  void goAway(std::string error) {
    std::lock_guard lock(mutex);
    gone = std::move(error);
  }

  bool answers = true;
  std::atomic<bool> failWrites = false;
  // Fails the next write only, as a transfer that times out once does.
  std::atomic<bool> failNextWrite = false;
  // The call that fails with "board gone", by the start of its name.
  std::string failAt;
  // How long setting the operation mode takes.
  std::chrono::milliseconds settingTime{0};
  std::vector<MemoryRange> readoutRanges;
  std::chrono::steady_clock::time_point releasedAt;
  std::chrono::steady_clock::time_point checkedAt;

 private:
  std::mutex mutex;
  std::vector<OutputEvent> output;
  std::vector<std::vector<InputEvent>> writes;
  std::vector<std::string> calls;
  std::vector<std::string> order;
  std::string gone;
};

// Waits up to two seconds for the first non-empty batch at the sink.
std::vector<OutputEvent> firstBatch(graph::nodes::BasicSinkNode<OutputEvent>& sink) {
  std::vector<OutputEvent> received;
  for (int k = 0; k < 200 && received.empty(); ++k) received = sink.getEventBuf();
  return received;
}

// Waits up to two seconds for the device to have written something.
std::vector<std::vector<InputEvent>> firstWrites(RecordingDevice& device) {
  std::vector<std::vector<InputEvent>> writes;
  for (int k = 0; k < 200 && writes.empty(); ++k) {
    writes = device.takeWrites();
    if (writes.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return writes;
}

TEST(ZephinModelTest, ConstructionPowersOnReleasesResetAndChecks) {
  RecordingDevice device;
  {
    ZephinModel model(device);
    EXPECT_EQ(model.getConfiguration(), ZephinConfiguration());
  }
  EXPECT_EQ(device.takeCalls(), (std::vector<std::string>{"powerOn", "deassertReset", "checkCommunication"}));
}

// The chip answers only once it has settled for 100 ms after its reset.
TEST(ZephinModelTest, ChecksTheChipOnlyAfterItSettled) {
  RecordingDevice device;
  ZephinModel model(device);
  EXPECT_GE(device.checkedAt - device.releasedAt, std::chrono::milliseconds(100));
}

TEST(ZephinModelTest, SilentChipFailsConstruction) {
  RecordingDevice device;
  device.answers = false;
  try {
    ZephinModel model(device);
    FAIL() << "constructed";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "Failed to communicate with Zephin!");
  }
}

TEST(ZephinModelTest, ApplyWritesTheTranslationThenModeRangesAndTimestamp) {
  RecordingDevice device;
  ZephinModel model(device);
  device.takeCalls();
  auto config = withSizes(1, 1, false);
  config.operation_mode = OperationMode::RealTime;
  config.clear_network_state = true;
  config.debug.monitor_neuron_v_mem = configuration::NeuronRange(0, 2);
  model.applyConfiguration(config);
  const auto writes = device.takeWrites();
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0].size(), 29u + 5u);
  EXPECT_EQ(device.takeCalls(),
            (std::vector<std::string>{"setOperationMode 2", "setReadoutMemories 1", "setTimestamp 0"}));
  EXPECT_EQ(device.readoutRanges, (std::vector<MemoryRange>{{34264, 2}}));
  EXPECT_EQ(model.getConfiguration(), config);
}

TEST(ZephinModelTest, InvalidConfigurationIsRefusedWithItsReportAndReachesNothing) {
  RecordingDevice device;
  ZephinModel model(device);
  device.takeCalls();
  ZephinConfiguration config;
  config.input.weights = Weights(17, 1);
  try {
    model.applyConfiguration(config);
    FAIL() << "applied";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "Active input neurons must be in [1,16]. Actual: 17\n");
  }
  EXPECT_TRUE(device.takeWrites().empty());
  EXPECT_TRUE(device.takeCalls().empty());
  EXPECT_EQ(model.getConfiguration(), ZephinConfiguration());
}

// Stored state keeps any mode number, one that names no mode too; the model
// applies it as it stands: the translation's control bit from it, then the
// mode word, and keeps the configuration.
TEST(ZephinModelTest, AModeNumberWithoutANameIsAppliedAndKept) {
  RecordingDevice device;
  ZephinModel model(device);
  device.takeCalls();
  auto config = withSizes(1, 1, false);
  config.operation_mode = static_cast<OperationMode>(9);
  model.applyConfiguration(config);
  const auto writes = device.takeWrites();
  ASSERT_EQ(writes.size(), 1u);
  const auto control = std::find_if(writes[0].begin(), writes[0].end(), [](const InputEvent& e) {
    const auto* write = std::get_if<event::WriteRegisterValue>(&e);
    return write != nullptr && write->address == 1;
  });
  ASSERT_NE(control, writes[0].end());
  EXPECT_EQ(std::get<event::WriteRegisterValue>(*control).data & 1u, 0u);
  EXPECT_EQ(device.takeCalls(), (std::vector<std::string>{"setOperationMode 9", "setReadoutMemories 0"}));
  EXPECT_EQ(model.getConfiguration(), config);
}

struct FailedStep {
  const char* failAt;
  const char* error;
};

class ZephinFailedApplyTest : public ::testing::TestWithParam<FailedStep> {};

// A failure halfway must say so and what had reached the chip; the model
// keeps the configuration it had and goes on.
TEST_P(ZephinFailedApplyTest, SaysWhatWasWrittenAndTheModelGoesOn) {
  RecordingDevice device;
  ZephinModel model(device);
  device.failAt = GetParam().failAt;
  auto config = withSizes(1, 1, false);
  config.clear_network_state = true;
  try {
    model.applyConfiguration(config);
    FAIL() << "applied";
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(error.what(), std::string(GetParam().error));
  }
  EXPECT_EQ(model.getConfiguration(), ZephinConfiguration());
  graph::nodes::BasicSinkNode<OutputEvent> sink;
  ASSERT_TRUE(model.getSourceNode().connectTo(sink));
  device.give({event::Version{1, 0}});
  EXPECT_EQ(firstBatch(sink), (std::vector<OutputEvent>{event::Version{1, 0}}));

  device.failAt.clear();
  model.applyConfiguration(config);
  EXPECT_EQ(model.getConfiguration(), config);
  device.give({event::Version{1, 1}});
  EXPECT_EQ(firstBatch(sink), (std::vector<OutputEvent>{event::Version{1, 1}}));
}

// A configuration reaches the chip in one piece: input that arrives
// meanwhile waits until it is written.
TEST(ZephinModelTest, NoInputReachesTheChipWhileAConfigurationIsWritten) {
  RecordingDevice device;
  device.settingTime = std::chrono::milliseconds(50);
  ZephinModel model(device);
  graph::nodes::BasicSourceNode<InputEvent> input;
  ASSERT_TRUE(input.connectTo(model.getSinkNode()));
  std::atomic<bool> feeding = true;
  std::thread feeder([&] {
    while (feeding) {
      input.write({event::Spike{1, 2}});
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  model.applyConfiguration(withSizes(1, 1, false));
  feeding = false;
  feeder.join();
  const auto order = device.takeOrder();
  const auto mode = std::find(order.begin(), order.end(), "setOperationMode 0");
  ASSERT_NE(mode, order.end());
  ASSERT_GE(mode - order.begin(), 1);
  ASSERT_LT(mode + 1, order.end());
  EXPECT_EQ(*(mode - 1), "write 29");
  EXPECT_EQ(*(mode + 1), "setReadoutMemories 0");
}

// Starting the thread again replaces the running one; stopped, it starts anew.
TEST(ZephinModelTest, RestartedThreadCarriesOutput) {
  RecordingDevice device;
  ZephinModel model(device);
  graph::nodes::BasicSinkNode<OutputEvent> sink;
  ASSERT_TRUE(model.getSourceNode().connectTo(sink));
  model.startRwThread();
  device.give({event::Version{1, 0}});
  EXPECT_EQ(firstBatch(sink), (std::vector<OutputEvent>{event::Version{1, 0}}));
  model.stopRwThread();
  device.give({event::Version{1, 1}});
  EXPECT_TRUE(sink.getEventBuf().empty());
  model.startRwThread();
  EXPECT_EQ(firstBatch(sink), (std::vector<OutputEvent>{event::Version{1, 1}}));
}

// A configuration applied after the process's end (an embedding's last call)
// restarts no model thread: the end stopped it, and no thread runs into exit().
TEST(ZephinModelTest, AConfigurationAppliedAfterTheProcessEndRestartsNoThread) {
  static ZephinModel* model = nullptr;
  testsupport::expectNothingStartsAfterTheEnd([] { model = new ZephinModel(*new RecordingDevice); },
                                              [] {
                                                model->applyConfiguration(withSizes(1, 1, false));
                                                return std::string();
                                              });
}

INSTANTIATE_TEST_SUITE_P(
    Steps, ZephinFailedApplyTest,
    ::testing::Values(
        FailedStep{"setOperationMode",
                   "Failed to apply the Zephin configuration: board gone. Written before the "
                   "failure: 34 register and memory writes."},
        FailedStep{
            "setReadoutMemories",
            "Failed to apply the Zephin configuration: board gone. Written before the failure: 34 register "
            "and memory writes, the operation mode."},
        FailedStep{
            "setTimestamp",
            "Failed to apply the Zephin configuration: board gone. Written before the failure: 34 register "
            "and memory writes, the operation mode, the memory read-out ranges."}));

// The cause's own full stop is not doubled.
TEST(ZephinModelTest, FailedTranslationWriteSaysNothingWasWritten) {
  RecordingDevice device;
  ZephinModel model(device);
  device.failWrites = true;
  try {
    model.applyConfiguration(withSizes(1, 1, false));
    FAIL() << "applied";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(),
                 "Failed to apply the Zephin configuration: link down. Written before the failure: nothing.");
  }
  EXPECT_EQ(model.getConfiguration(), ZephinConfiguration());
}

// A batch the device fails to take once is dropped; the model goes on.
TEST(ZephinModelTest, TransientWriteFailureDropsOneBatchAndTheModelGoesOn) {
  RecordingDevice device;
  ZephinModel model(device);
  graph::nodes::BasicSourceNode<InputEvent> input;
  ASSERT_TRUE(input.connectTo(model.getSinkNode()));
  graph::nodes::BasicSinkNode<OutputEvent> sink;
  ASSERT_TRUE(model.getSourceNode().connectTo(sink));
  device.failNextWrite = true;
  input.write({event::Spike{1, 2}});
  for (int k = 0; k < 200 && device.failNextWrite; ++k)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_FALSE(device.failNextWrite);

  model.applyConfiguration(withSizes(10, 3, true));
  EXPECT_EQ(model.getConfiguration(), withSizes(10, 3, true));
  device.takeWrites();
  input.write({event::ReadMembranePotential{10}});
  EXPECT_EQ(firstWrites(device), (std::vector<std::vector<InputEvent>>{{event::ReadMembranePotential{11}}}));
  device.give({event::MembranePotential{11, 7}});
  EXPECT_EQ(firstBatch(sink), (std::vector<OutputEvent>{event::MembranePotential{10, 7}}));
}

// A board that is gone ends the model thread; every later call says why.
TEST(ZephinModelTest, GoneBoardEndsTheModelWithItsError) {
  RecordingDevice device;
  ZephinModel model(device);
  device.goAway("Zephin dev kit 1-4 is gone");
  const auto raises = [](const std::function<void()>& call) {
    try {
      call();
    } catch (const std::runtime_error& error) {
      return std::string(error.what());
    }
    return std::string("returned");
  };
  std::string error;
  for (int k = 0; k < 200 && error != "Zephin dev kit 1-4 is gone"; ++k) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    error = raises([&] { model.write({}); });
  }
  EXPECT_EQ(error, "Zephin dev kit 1-4 is gone");
  EXPECT_EQ(raises([&] { model.applyConfiguration(withSizes(1, 1, false)); }), "Zephin dev kit 1-4 is gone");
  // The board answering again does not bring a dead model back.
  device.goAway("");
  EXPECT_EQ(raises([&] { model.read(); }), "Zephin dev kit 1-4 is gone");
}

TEST(ZephinModelTest, Synapse2MovesReadoutNeuronsPastTheFillers) {
  RecordingDevice device;
  ZephinModel model(device);
  model.applyConfiguration(withSizes(10, 3, true));
  device.takeWrites();
  // One filler neuron: readout neuron k of the user is R + 1 + k on the chip,
  // ids wrapping at 16 bits.
  model.write({event::ReadMembranePotential{12}, event::ReadSynapticCurrent{9},
               event::ReadSynapticCurrent{10}, event::ReadReservoirSynapticCurrent2{12},
               event::ReadMembranePotential{65535}});
  EXPECT_EQ(
      device.takeWrites(),
      (std::vector<std::vector<InputEvent>>{
          {event::ReadMembranePotential{13}, event::ReadSynapticCurrent{9}, event::ReadSynapticCurrent{11},
           event::ReadReservoirSynapticCurrent2{12}, event::ReadMembranePotential{0}}}));
  model.stopRwThread();
  device.give({event::MembranePotential{10, 1}, event::MembranePotential{11, 2}, event::SynapticCurrent{9, 3},
               event::ReservoirSynapticCurrent2{10, 4}, event::SynapticCurrent{10, 5},
               event::SynapticCurrent{12, 6}});
  EXPECT_EQ(model.read(), (std::vector<OutputEvent>{
                              event::MembranePotential{10, 2}, event::SynapticCurrent{9, 3},
                              event::ReservoirSynapticCurrent2{10, 4}, event::SynapticCurrent{11, 6}}));
}

TEST(ZephinModelTest, WithoutSynapse2IdsPassUnchanged) {
  RecordingDevice device;
  ZephinModel model(device);
  model.applyConfiguration(withSizes(10, 3, false));
  model.stopRwThread();
  device.takeWrites();
  model.write({event::ReadMembranePotential{12}});
  EXPECT_EQ(device.takeWrites(), (std::vector<std::vector<InputEvent>>{{event::ReadMembranePotential{12}}}));
  device.give({event::MembranePotential{10, 1}});
  EXPECT_EQ(model.read(), (std::vector<OutputEvent>{event::MembranePotential{10, 1}}));
}

TEST(ZephinModelTest, ReadoutsAreCutOrFilledToTheReadoutNeurons) {
  RecordingDevice device;
  ZephinModel model(device);
  model.applyConfiguration(withSizes(2, 3, false));
  model.stopRwThread();
  device.give({event::Readout{{1, 2, 3, 4, 5, 6, 7, 8}, 9}, event::Readout{{1, 2}, 10}});
  EXPECT_EQ(model.read(),
            (std::vector<OutputEvent>{event::Readout{{1, 2, 3}, 9}, event::Readout{{1, 2, 0}, 10}}));
}

TEST(ZephinModelTest, ThreadCarriesOutputToTheSourceNode) {
  RecordingDevice device;
  ZephinModel model(device);
  graph::nodes::BasicSinkNode<OutputEvent> sink;
  ASSERT_TRUE(model.getSourceNode().connectTo(sink));
  device.give({event::Version{1, 0}});
  EXPECT_EQ(firstBatch(sink), (std::vector<OutputEvent>{event::Version{1, 0}}));
}

}  // namespace
}  // namespace zephin
