// The chip model over a recording device.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tarsk2b/Tarsk2bModel.h"
#include "tarsk2b/registers/ConfigToEventTranslator.h"

namespace {

using tarsk2b::configuration::TarskConfiguration;
using tarsk2b::event::InputEvent;
using tarsk2b::event::OutputEvent;
namespace event = tarsk2b::event;
using namespace std::chrono_literals;

// Takes the place of the board under the chip model and records what the model asks of it. The
// model polls read() and forwards graph input to write() from its own thread while the test looks
// on, so the recorded data sits behind one mutex and is handed out as copies. Tests feed output in
// with produce() or make a call fail through the two flags, then wait with eventually() for the
// effect to show, since the test does not control when the model's next cycle runs.
class RecordingDevice : public tarsk2b::Tarsk2bDeviceAPIInterface {
 public:
  std::vector<OutputEvent> read() override {
    std::lock_guard lock(mutex);
    // Counted before the failure below, so a read that throws shows up in readCount() too.
    ++reads;
    // The flag clears itself, so the device fails once; an error seen on later calls must have
    // been kept by the model.
    if (std::exchange(failRead, false)) throw std::runtime_error("device broke");
    return std::exchange(output, {});
  }
  void write(const std::vector<InputEvent>& events) override {
    std::lock_guard lock(mutex);
    // Recorded before the refusal, which lets a test see that a refused batch did get here.
    writes.push_back(events);
    if (!events.empty() && refuseInput) throw std::invalid_argument("refused");
  }
  // Both flags are set without the mutex, so set them before the model is constructed and its
  // thread starts.
  bool refuseInput = false;
  bool failRead = false;
  void produce(std::vector<OutputEvent> events) {
    std::lock_guard lock(mutex);
    // Replaces output that has not been read yet instead of adding to it.
    output = std::move(events);
  }
  std::vector<std::vector<InputEvent>> nonEmptyWrites() {
    std::lock_guard lock(mutex);
    std::vector<std::vector<InputEvent>> found;
    std::copy_if(writes.begin(), writes.end(), std::back_inserter(found),
                 [](const auto& w) { return !w.empty(); });
    return found;
  }
  int readCount() {
    std::lock_guard lock(mutex);
    return reads;
  }

 private:
  std::mutex mutex;
  std::vector<std::vector<InputEvent>> writes;
  std::vector<OutputEvent> output;
  int reads = 0;
};

// Checks first and then sleeps 1 ms, up to 5000 times, so it gives up after 5 seconds or more. The
// condition runs many times and may gather data as a side effect.
bool eventually(const std::function<bool()>& condition) {
  for (int i = 0; i < 5000; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(1ms);
  }
  return false;
}

TEST(Tarsk2bModelTest, AnIdleModelKeepsPollingTheDeviceAndForwardsNothing) {
  RecordingDevice device;
  graph::nodes::BasicSinkNode<OutputEvent> sink;
  {
    tarsk2b::Tarsk2bModel model(device);
    ASSERT_TRUE(model.getSourceNode().addDestination(sink.getInputChannel()));
    // More than one read with no input or output shows that polling repeats by itself.
    EXPECT_TRUE(eventually([&] { return device.readCount() >= 3; }));
    // Destruction waits for at most one cycle.
  }
  EXPECT_TRUE(device.nonEmptyWrites().empty());
  EXPECT_TRUE(sink.getEventBuf().empty());
}

TEST(Tarsk2bModelTest, AValidConfigurationIsOneWriteOfItsTranslation) {
  RecordingDevice device;
  tarsk2b::Tarsk2bModel model(device);
  const TarskConfiguration config;
  model.applyConfiguration(config);
  const auto writes = device.nonEmptyWrites();
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0], event::tarskConfigurationToEvent(config));
}

TEST(Tarsk2bModelTest, AnInvalidConfigurationThrowsTheReportAndWritesNothing) {
  RecordingDevice device;
  tarsk2b::Tarsk2bModel model(device);
  TarskConfiguration config;
  config.cnnLayers[4].thresholdHigh = -1;
  EXPECT_THROW(
      {
        try {
          model.applyConfiguration(config);
        } catch (const std::runtime_error& error) {
          EXPECT_STREQ(
              error.what(),
              "Threshold high must be in [0,32767]. Actual: -1\nLayer[4] is configured incorrectly \n");
          // Thrown again so that the surrounding EXPECT_THROW sees the exception after its text
          // was compared.
          throw;
        }
      },
      std::runtime_error);
  EXPECT_TRUE(device.nonEmptyWrites().empty());
}

TEST(Tarsk2bModelTest, GraphInputReachesTheDeviceAndDeviceOutputTheGraph) {
  RecordingDevice device;
  tarsk2b::Tarsk2bModel model(device);
  graph::nodes::BasicSinkNode<OutputEvent> sink;
  ASSERT_TRUE(model.getSourceNode().addDestination(sink.getInputChannel()));
  auto channel = vessa::detail::channelOf<std::shared_ptr<std::vector<InputEvent>>>(
                     model.getSinkNode().getInputChannel())
                     .lock();
  // An empty batch goes first; it must not appear among the non-empty writes, which are expected
  // to number exactly one.
  channel->send(std::make_shared<std::vector<InputEvent>>());
  channel->send(
      std::make_shared<std::vector<InputEvent>>(std::vector<InputEvent>{event::RouterEvent{1, 2, 3, 4}}));
  EXPECT_TRUE(eventually([&] { return device.nonEmptyWrites().size() == 1; }));
  EXPECT_EQ(device.nonEmptyWrites()[0], (std::vector<InputEvent>{event::RouterEvent{1, 2, 3, 4}}));

  device.produce({event::Spike{1, 2, 3, 4, 5}});
  std::vector<OutputEvent> received;
  EXPECT_TRUE(eventually([&] {
    auto more = sink.getEventBuf();
    received.insert(received.end(), more.begin(), more.end());
    return !received.empty();
  }));
  EXPECT_EQ(received, (std::vector<OutputEvent>{event::Spike{1, 2, 3, 4, 5}}));
}

TEST(Tarsk2bModelTest, ABatchTheDeviceRefusesIsDroppedAndTheModelGoesOn) {
  RecordingDevice device;
  device.refuseInput = true;
  tarsk2b::Tarsk2bModel model(device);
  graph::nodes::BasicSinkNode<OutputEvent> sink;
  ASSERT_TRUE(model.getSourceNode().addDestination(sink.getInputChannel()));
  auto channel = vessa::detail::channelOf<std::shared_ptr<std::vector<InputEvent>>>(
                     model.getSinkNode().getInputChannel())
                     .lock();
  channel->send(
      std::make_shared<std::vector<InputEvent>>(std::vector<InputEvent>{event::RouterEvent{1, 2, 3, 4}}));
  // Waits for the refusal before producing output, so the spike can arrive only if the model's
  // thread outlived the error.
  ASSERT_TRUE(eventually([&] { return device.nonEmptyWrites().size() == 1; }));
  device.produce({event::Spike{1, 2, 3, 4, 5}});
  EXPECT_TRUE(eventually([&] { return !sink.getEventBuf().empty(); }));
}

TEST(Tarsk2bModelTest, AModelWhoseThreadEndedOnAnErrorRaisesItOnEveryCall) {
  RecordingDevice device;
  device.failRead = true;
  tarsk2b::Tarsk2bModel model(device);
  ASSERT_TRUE(eventually([&] { return device.readCount() >= 1; }));
  const auto raisesTheDeviceError = [](const std::function<void()>& call) {
    try {
      call();
      return false;
    } catch (const std::runtime_error& error) {
      return std::string(error.what()) == "device broke";
    }
  };
  // Polled because the read is counted before it throws: the model may not have noted the failure
  // yet, and read() then returns normally.
  ASSERT_TRUE(eventually([&] { return raisesTheDeviceError([&] { model.read(); }); }));
  std::vector<InputEvent> events{event::RouterEvent{1, 2, 3, 4}};
  EXPECT_TRUE(raisesTheDeviceError([&] { model.write(events); }));
  EXPECT_TRUE(raisesTheDeviceError([&] { model.applyConfiguration(TarskConfiguration{}); }));
  // The calls raise the kept error before the device is reached, so the event in `events` was not
  // passed on.
  EXPECT_TRUE(device.nonEmptyWrites().empty());
}

}  // namespace
