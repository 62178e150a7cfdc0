// The chip models of the twin families tarsk and morvic over a recording
// device: configurations are validated, then written as one batch of their
// translation; graph input reaches the device and device output the graph.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "morvic/MorvicModel.h"
#include "morvic/event/Translation.h"
#include "tarsk/TarskModel.h"
#include "tarsk/event/Translation.h"

namespace {

using namespace std::chrono_literals;

// Gives the tests one set of names for the tarsk types and their translation. MorvicTwin declares
// the same names, so a test body written against TypeParam compiles for both; a name added to one
// is needed in the other as soon as a test uses it.
struct TarskTwin {
  using Model = tarsk::TarskModel;
  using Configuration = tarsk::configuration::TarskConfiguration;
  using InputEvent = tarsk::event::InputEvent;
  using OutputEvent = tarsk::event::OutputEvent;
  using RouterEvent = tarsk::event::RouterEvent;
  using NeuronValue = tarsk::event::NeuronValue;
  static std::vector<InputEvent> translate(const Configuration& c) {
    return tarsk::event::tarskConfigurationToEvent(c);
  }
};

struct MorvicTwin {
  using Model = morvic::MorvicModel;
  using Configuration = morvic::configuration::MorvicConfiguration;
  using InputEvent = morvic::event::InputEvent;
  using OutputEvent = morvic::event::OutputEvent;
  using RouterEvent = morvic::event::RouterEvent;
  using NeuronValue = morvic::event::NeuronValue;
  static std::vector<InputEvent> translate(const Configuration& c) {
    return morvic::event::morvicConfigurationToEvent(c);
  }
};

// Stands in for the chip: it keeps each batch written to it and hands out what a test has put in.
// The model reads it while the test thread only waits, so every method takes the mutex.
template <class Twin>
class RecordingDevice
    : public chipkit::DeviceAPIInterface<typename Twin::InputEvent, typename Twin::OutputEvent> {
 public:
  using InputEvent = typename Twin::InputEvent;
  using OutputEvent = typename Twin::OutputEvent;

  std::vector<OutputEvent> read() override {
    std::lock_guard lock(mutex);
    ++reads;
    // The exchange leaves `output` empty, so a produced batch is handed out by one read and later
    // reads get nothing until the next produce().
    return std::exchange(output, {});
  }
  void write(const std::vector<InputEvent>& events) override {
    std::lock_guard lock(mutex);
    writes.push_back(events);
  }
  void produce(std::vector<OutputEvent> events) {
    std::lock_guard lock(mutex);
    // Replaces what is waiting instead of appending: a second call before the model's next read
    // would drop the first batch.
    output = std::move(events);
  }
  // Returns copies, so a test can inspect them without the lock while the model goes on writing.
  // Empty batches are left out here but still count in writeCount().
  std::vector<std::vector<InputEvent>> nonEmptyWrites() {
    std::lock_guard lock(mutex);
    std::vector<std::vector<InputEvent>> found;
    for (const auto& w : writes) {
      if (!w.empty()) found.push_back(w);
    }
    return found;
  }
  std::size_t writeCount() {
    std::lock_guard lock(mutex);
    return writes.size();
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

// Tries the condition before the first sleep, so one that already holds costs no wait. A condition
// that stays false takes at least 5000 sleeps of 1 ms, about 5 seconds, before the answer is
// false.
bool eventually(const std::function<bool()>& condition) {
  for (int i = 0; i < 5000; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(1ms);
  }
  return false;
}

// Holds no state; it only carries the type parameter. Each of the five tests below runs once per
// twin, ten runs in all.
template <class Twin>
class TwinModelTest : public testing::Test {};

using Twins = testing::Types<TarskTwin, MorvicTwin>;
TYPED_TEST_SUITE(TwinModelTest, Twins);

TYPED_TEST(TwinModelTest, AValidConfigurationIsOneWriteOfItsWholeTranslation) {
  RecordingDevice<TypeParam> device;
  typename TypeParam::Model model(device);
  typename TypeParam::Configuration config;
  config.cnn_layers[2].threshold_high = 5;
  model.applyConfiguration(config);
  const auto writes = device.nonEmptyWrites();
  // Fatal on purpose: the lines below index writes[0].
  ASSERT_EQ(writes.size(), 1u);
  // The next check compares against the same translation function, so events missing from the
  // translation itself would go unnoticed there; the fixed count catches them.
  EXPECT_EQ(writes[0].size(), 337u);
  EXPECT_EQ(writes[0], TypeParam::translate(config));
}

TYPED_TEST(TwinModelTest, AnInvalidConfigurationThrowsExactlyTheReportAndWritesNothing) {
  RecordingDevice<TypeParam> device;
  typename TypeParam::Model model(device);
  typename TypeParam::Configuration config;
  // 3 lies just above the upper bound 0 of the allowed range, and the index 4 must come back as
  // "Layer[4]" in the report.
  config.cnn_layers[4].threshold_low = 3;
  try {
    model.applyConfiguration(config);
    FAIL() << "applied";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(
        error.what(),
        "Threshold low must be in [-32768,0]. Actual: 3\nLayer[4] is configured incorrectly ^^^^^^\n");
  }
  EXPECT_TRUE(device.nonEmptyWrites().empty());
}

TYPED_TEST(TwinModelTest, WriteOfNothingReachesTheDeviceAsNothing) {
  RecordingDevice<TypeParam> device;
  typename TypeParam::Model model(device);
  // Taken after the model exists, so that writes made during its construction cannot satisfy the
  // check below.
  const std::size_t before = device.writeCount();
  std::vector<typename TypeParam::InputEvent> none;
  model.write(none);
  EXPECT_GT(device.writeCount(), before);
  EXPECT_TRUE(device.nonEmptyWrites().empty());
}

TYPED_TEST(TwinModelTest, GraphInputReachesTheDeviceAndDeviceOutputTheGraph) {
  using InputEvent = typename TypeParam::InputEvent;
  using OutputEvent = typename TypeParam::OutputEvent;
  RecordingDevice<TypeParam> device;
  typename TypeParam::Model model(device);
  graph::nodes::BasicSinkNode<OutputEvent> sink;
  ASSERT_TRUE(model.getSourceNode().addDestination(sink.getInputChannel()));
  // Gets the typed channel behind the model's sink node, so the test can send a batch directly,
  // without a source node of its own.
  auto channel = vessa::detail::channelOf<std::shared_ptr<std::vector<InputEvent>>>(
                     model.getSinkNode().getInputChannel())
                     .lock();
  channel->send(std::make_shared<std::vector<InputEvent>>(
      std::vector<InputEvent>{typename TypeParam::RouterEvent{1, 2, 3, 4}}));
  EXPECT_TRUE(eventually([&] { return device.nonEmptyWrites().size() == 1; }));
  EXPECT_EQ(device.nonEmptyWrites()[0],
            (std::vector<InputEvent>{typename TypeParam::RouterEvent{1, 2, 3, 4}}));

  const OutputEvent value = typename TypeParam::NeuronValue{3, true, -4, 1000};
  device.produce({value});
  std::vector<OutputEvent> received;
  // Gathers over repeated polls, since the sink may still be empty at first, and stops at the
  // first events that arrive.
  EXPECT_TRUE(eventually([&] {
    auto more = sink.getEventBuf();
    received.insert(received.end(), more.begin(), more.end());
    return !received.empty();
  }));
  EXPECT_EQ(received, std::vector<OutputEvent>{value});
}

TYPED_TEST(TwinModelTest, AnIdleModelKeepsReadingTheDevice) {
  RecordingDevice<TypeParam> device;
  {
    typename TypeParam::Model model(device);
    // Three reads, though the device never had output, show that an empty read does not end the
    // reading.
    EXPECT_TRUE(eventually([&] { return device.readCount() >= 3; }));
  }
  // Checked once the inner scope has destroyed the model, so a write made while it shuts down
  // would count too.
  EXPECT_TRUE(device.nonEmptyWrites().empty());
}

}  // namespace
