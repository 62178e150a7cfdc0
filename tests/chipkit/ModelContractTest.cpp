// What every family's chip model does over its device, whatever the family:
// the model thread starts and stops cleanly, graph input reaches the device
// and device output the graph, a refused event or a failed batch costs only
// itself, a gone board ends the thread and is raised by every later call, and
// a configuration is validated before its translation is written once.
//
// A family on the kit joins by one entry below and one line in the list.

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <log4cpp/Category.hh>
#include <log4cpp/LayoutAppender.hh>
#include <log4cpp/LoggingEvent.hh>
#include <log4cpp/Priority.hh>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "chipkit/FakeDevice.h"
#include "dvs128/Dvs128Model.h"
#include "graph/nodes/BasicSinkNode.h"
#include "morvic/MorvicModel.h"
#include "support/Eventually.h"
#include "support/ThreadsAtTheEnd.h"
#include "tarsk/TarskModel.h"
#include "tarsk2/Tarsk2Model.h"
#include "tarsk2b/Tarsk2bModel.h"
#include "zephin/ConfigurationFixtures.h"
#include "zephin/ZephinModel.h"

namespace {

using namespace std::chrono_literals;
using testsupport::eventually;

// ---------------------------------------------------------------------------
// The families. Each entry gives its model, sample events (any the family's
// records can hold: they only pass through), a change that makes the default
// configuration invalid with the report it gives, and the length, first and
// last event of the default configuration's translation. A family whose model
// needs more of its device than reads and writes gives its `Device`, and one
// whose default configuration is not valid gives a `valid()` one.

struct Tarsk {
  using Model = tarsk::TarskModel;
  static std::vector<Model::InputEvent> inputs() {
    using namespace tarsk::event;
    return {RouterEvent{1, 2, 3, 4}, WriteRegisterValue{2, 7, 0x11}, ReadRegisterValue{3, 9}};
  }
  static std::vector<Model::OutputEvent> outputs() {
    return {tarsk::event::NeuronValue{3, true, -4, 1000}, tarsk::event::Spike{1, 2, 3, 4, 5}};
  }
  static void invalidate(Model::Configuration& config) { config.cnn_layers[4].threshold_low = 3; }
  static constexpr const char* report =
      "Threshold low must be in [-32768,0]. Actual: 3\nLayer[4] is configured incorrectly ^^^^^^\n";
  static constexpr std::size_t translationLength = 337;
  static Model::InputEvent firstTranslated() { return tarsk::event::WriteRegisterValue{0, 0, 0x00}; }
  static Model::InputEvent lastTranslated() { return tarsk::event::WriteRegisterValue{14, 11, 0x00}; }
};

struct Morvic {
  using Model = morvic::MorvicModel;
  static std::vector<Model::InputEvent> inputs() {
    using namespace morvic::event;
    return {RouterEvent{1, 2, 3, 4}, WriteRegisterValue{2, 7, 0x11}, ReadRegisterValue{3, 9}};
  }
  static std::vector<Model::OutputEvent> outputs() {
    return {morvic::event::NeuronValue{3, true, -4, 1000}, morvic::event::Spike{1, 2, 3, 4, 5}};
  }
  static void invalidate(Model::Configuration& config) { config.cnn_layers[4].threshold_low = 3; }
  static constexpr const char* report =
      "Threshold low must be in [-32768,0]. Actual: 3\nLayer[4] is configured incorrectly ^^^^^^\n";
  static constexpr std::size_t translationLength = 337;
  static Model::InputEvent firstTranslated() { return morvic::event::WriteRegisterValue{0, 0, 0x00}; }
  static Model::InputEvent lastTranslated() { return morvic::event::WriteRegisterValue{14, 11, 0x00}; }
};

struct Tarsk2 {
  using Model = tarsk2::Tarsk2Model;
  static std::vector<Model::InputEvent> inputs() {
    using namespace tarsk2::event;
    return {RouterEvent{1, 2, 3, 4}, WriteRegisterValue{2, 0, 7, 0x11}, RouterEvent{5, 6, 7, 8}};
  }
  static std::vector<Model::OutputEvent> outputs() {
    return {tarsk2::event::Spike{1, 2, 3, 4, 5}, tarsk2::event::Spike{6, 7, 8, 9, 10}};
  }
  static void invalidate(Model::Configuration& config) { config.cnn_layers[0].threshold_low = 1; }
  static constexpr const char* report =
      "Threshold low must be in [-32768,0]. Actual: 1\nLayer[0] is configured incorrectly \n";
  static constexpr std::size_t translationLength = 321;
  static Model::InputEvent firstTranslated() { return tarsk2::event::WriteRegisterValue{0, 2, 0, 0}; }
  static Model::InputEvent lastTranslated() { return tarsk2::event::WriteRegisterValue{15, 0, 15, 32}; }
};

struct Tarsk2b {
  using Model = tarsk2b::Tarsk2bModel;
  static std::vector<Model::InputEvent> inputs() {
    using namespace tarsk2b::event;
    return {RouterEvent{1, 2, 3, 4}, WriteRegisterValue{2, 0, 7, 0x11}, RouterEvent{5, 6, 7, 8}};
  }
  static std::vector<Model::OutputEvent> outputs() {
    return {tarsk2b::event::Spike{1, 2, 3, 4, 5}, tarsk2b::event::Spike{6, 7, 8, 9, 10}};
  }
  static void invalidate(Model::Configuration& config) { config.cnnLayers[4].thresholdHigh = -1; }
  static constexpr const char* report =
      "Threshold high must be in [0,32767]. Actual: -1\nLayer[4] is configured incorrectly \n";
  static constexpr std::size_t translationLength = 328;
  static Model::InputEvent firstTranslated() { return tarsk2b::event::WriteRegisterValue{0, 2, 0, 0}; }
  static Model::InputEvent lastTranslated() { return tarsk2b::event::WriteRegisterValue{10, 0, 5, 0x0A}; }
};

struct Dvs128 {
  using Model = dvs128::Dvs128Model;
  static std::vector<Model::InputEvent> inputs() {
    using namespace dvs128::event;
    return {KillSensorPixel{1, 2}, ReadRegisterValue{3}, KillSensorPixel{4, 5}};
  }
  static std::vector<Model::OutputEvent> outputs() {
    return {dvs128::event::DvsEvent{1, true, 2, 3, 4}, dvs128::event::RegisterValue{3, 9}};
  }
  static void invalidate(Model::Configuration& config) { config.dvsLayer.destination = 9; }
  static constexpr const char* report =
      "destination layer must be in {0, 1, 2, 3, 4, 5, 6, 7, 8, 12, 13}. Actual: 9\n"
      "DVS Layer is configured incorrectly.\n";
  static constexpr std::size_t translationLength = 20;
  static Model::InputEvent firstTranslated() { return dvs128::event::WriteRegisterValue{0, 173}; }
  static Model::InputEvent lastTranslated() { return dvs128::event::WriteRegisterValue{36, 17}; }
};

struct Zephin {
  using Model = zephin::ZephinModel;
  // A chip that answers: power, reset and settings only pass through here.
  struct Device : testsupport::FakeDevice<zephin::event::InputEvent, zephin::event::OutputEvent,
                                          zephin::ZephinDeviceAPIInterface> {
    void powerOn() override {}
    void assertReset() override {}
    void deassertReset() override {}
    void setOperationMode(zephin::OperationMode) override {}
    void setTimestamp(std::uint32_t) override {}
    void setReadoutMemories(const std::vector<zephin::MemoryRange>&) override {}
    bool checkCommunication() override { return true; }
  };
  static std::vector<Model::InputEvent> inputs() {
    using namespace zephin::event;
    return {Spike{1, 2}, WriteRegisterValue{2, 0x11}, ReadRegisterValue{3}};
  }
  static std::vector<Model::OutputEvent> outputs() {
    return {zephin::event::Spike{1, 2}, zephin::event::RegisterValue{3, 9}};
  }
  static void invalidate(Model::Configuration& config) {
    config.input.weights = zephin::configuration::Weights(17, 1);
  }
  static constexpr const char* report = "Active input neurons must be in [1,16]. Actual: 17\n";
  // One reservoir neuron and one readout neuron, nothing monitored: the 29
  // writes zephin's own model test counts for these sizes.
  static Model::Configuration valid() { return zephin::fixtures::withSizes(1, 1); }
  static constexpr std::size_t translationLength = 29;
};

using Families = testing::Types<  //
    Tarsk,                        //
    Morvic,                       //
    Tarsk2,                       //
    Tarsk2b,                      //
    Dvs128,                       //
    Zephin>;

// ---------------------------------------------------------------------------

template <class Family>
Family familyOf(const chipkit::ChipModel<Family>*);

template <class Entry>
struct DeviceOf {
  using type = testsupport::FakeDevice<typename Entry::Model::InputEvent, typename Entry::Model::OutputEvent>;
};
template <class Entry>
requires requires { typename Entry::Device; }
struct DeviceOf<Entry> {
  using type = typename Entry::Device;
};

template <class Entry>
typename Entry::Model::Configuration validConfiguration() {
  if constexpr (requires { Entry::valid(); }) {
    return Entry::valid();
  } else {
    return {};
  }
}

// The lines logged under one category, as "PRIORITY message".
class CapturedLog : public log4cpp::LayoutAppender {
 public:
  explicit CapturedLog(const std::string& categoryName)
      : LayoutAppender("captured"), category(log4cpp::Category::getInstance(categoryName)) {
    category.addAppender(*this);
  }
  ~CapturedLog() override { category.removeAppender(this); }
  void close() override {}

  std::vector<std::string> lines() {
    std::lock_guard lock(mutex);
    return captured;
  }

 protected:
  void _append(const log4cpp::LoggingEvent& event) override {
    std::lock_guard lock(mutex);
    captured.push_back(log4cpp::Priority::getPriorityName(event.priority) + " " + event.message);
  }

 private:
  log4cpp::Category& category;
  std::mutex mutex;
  std::vector<std::string> captured;
};

// The text a call raises; empty when it returns.
std::string raisedBy(const std::function<void()>& call) {
  try {
    call();
  } catch (const std::runtime_error& error) {
    return error.what();
  }
  return {};
}

template <class Entry>
class ModelContract : public testing::Test {
 protected:
  using Model = typename Entry::Model;
  using InputEvent = typename Model::InputEvent;
  using OutputEvent = typename Model::OutputEvent;
  using Device = typename DeviceOf<Entry>::type;
  using Batch = std::vector<InputEvent>;
  static constexpr const char* loggerName = decltype(familyOf(static_cast<Model*>(nullptr)))::loggerName;

  // Models that own their device take it; the others borrow it from here.
  static constexpr bool borrowsDevice = std::is_constructible_v<Model, Device&>;
  void open() {
    if constexpr (borrowsDevice) {
      model = std::make_unique<Model>(*ownedDevice);
    } else {
      model = std::make_unique<Model>(std::move(ownedDevice));
    }
    ASSERT_TRUE(model->getSourceNode().addDestination(sink.getInputChannel()));
  }

  void send(Batch batch) {
    const auto channel =
        vessa::detail::channelOf<std::shared_ptr<Batch>>(model->getSinkNode().getInputChannel()).lock();
    ASSERT_TRUE(channel);
    channel->send(std::make_shared<Batch>(std::move(batch)));
  }

  // Once the model is gone: its thread reads the device no more, if the
  // device outlives it.
  void expectNoMoreReads() {
    if constexpr (borrowsDevice) {
      const std::size_t reads = device.readCount();
      std::this_thread::sleep_for(20ms);
      EXPECT_EQ(device.readCount(), reads);
      EXPECT_TRUE(device.written().empty());
    }
  }

  std::vector<OutputEvent> receive(std::size_t count) { return testsupport::collect(sink, count); }

  std::unique_ptr<Device> ownedDevice = std::make_unique<Device>();
  Device& device = *ownedDevice;
  graph::nodes::BasicSinkNode<OutputEvent> sink;
  CapturedLog log{loggerName};
  std::unique_ptr<Model> model;
};

TYPED_TEST_SUITE(ModelContract, Families);

TYPED_TEST(ModelContract, TheThreadStopsCleanlyWhileIdle) {
  this->open();
  // Its first cycle reads the device; then it sleeps, and the stop wakes it.
  ASSERT_TRUE(eventually([&] { return this->device.readCount() >= 1; }));
  this->model.reset();
  this->expectNoMoreReads();
  EXPECT_TRUE(this->log.lines().empty());
}

// A model that nothing destroys (an interpreter that keeps it to its end).
template <class Entry>
void leaveModel() {
  using Model = typename Entry::Model;
  using Device = typename DeviceOf<Entry>::type;
  auto device = std::make_unique<Device>();
  if constexpr (std::is_constructible_v<Model, Device&>) {
    new Model(*device.release());
  } else {
    new Model(std::move(device));
  }
}

TYPED_TEST(ModelContract, TheProcessEndStopsTheThreadOfAModelThatIsNeverDestroyed) {
  testsupport::expectTheEndStopsTheThreadsOf(&leaveModel<TypeParam>);
}

template <class Entry>
void makeAndDestroyModel() {
  using Model = typename Entry::Model;
  using Device = typename DeviceOf<Entry>::type;
  auto device = std::make_unique<Device>();
  if constexpr (std::is_constructible_v<Model, Device&>) {
    std::make_unique<Model>(*device).reset();
  } else {
    std::make_unique<Model>(std::move(device)).reset();
  }
}

TYPED_TEST(ModelContract, TheProcessEndLeavesAModelThatWasDestroyedAlone) {
  testsupport::expectTheEndLeavesADestroyedOwnerAlone(&makeAndDestroyModel<TypeParam>);
}

TYPED_TEST(ModelContract, TheThreadStopsCleanlyWhileOutputFlows) {
  this->device.produceOnEveryRead(TypeParam::outputs());
  this->open();
  ASSERT_GE(this->receive(10).size(), 10u);
  const auto stopping = std::chrono::steady_clock::now();
  this->model.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - stopping, 1s);
  this->expectNoMoreReads();
  EXPECT_TRUE(this->log.lines().empty());
}

// A quiet model over a device that tells of its output does not poll it: it
// sleeps until input, output or a stop comes, and each wakes it.
TYPED_TEST(ModelContract, AQuietModelSleepsUntilInputOrOutputWakesIt) {
  this->open();
  ASSERT_TRUE(eventually([&] { return this->device.readCount() >= 1; }));
  for (int round = 0; round < 3; ++round) {
    // Output keeps the model looking at the device for a moment after it.
    std::this_thread::sleep_for(20ms);
    const std::size_t reads = this->device.readCount();
    std::this_thread::sleep_for(100ms);
    EXPECT_LE(this->device.readCount(), reads + 1) << "a cycle every 10 ms would have read it ten times";

    const auto inputs = TypeParam::inputs();
    this->send(inputs);
    ASSERT_TRUE(
        eventually([&] { return this->device.written().size() == static_cast<std::size_t>(round) + 1; }));
    EXPECT_EQ(this->device.written().back(), inputs);
    const auto outputs = TypeParam::outputs();
    this->device.produce(outputs);
    EXPECT_EQ(this->receive(outputs.size()), outputs);
  }
}

TYPED_TEST(ModelContract, GraphInputReachesTheDeviceAndDeviceOutputTheSourceNode) {
  this->open();
  const auto inputs = TypeParam::inputs();
  this->send(inputs);
  ASSERT_TRUE(eventually([&] { return !this->device.written().empty(); }));
  EXPECT_EQ(this->device.written(), std::vector<typename TestFixture::Batch>{inputs});

  const auto outputs = TypeParam::outputs();
  this->device.produce(outputs);
  EXPECT_EQ(this->receive(outputs.size()), outputs);
}

TYPED_TEST(ModelContract, AnEventTheDeviceRefusesDropsOnlyItselfAndTheNextBatchGoesOut) {
  const auto inputs = TypeParam::inputs();
  this->device.refuse(inputs[1]);
  this->open();
  this->send(inputs);
  this->send({inputs[2]});
  ASSERT_TRUE(eventually([&] { return this->device.written().size() >= 2; }));
  using Batch = typename TestFixture::Batch;
  EXPECT_EQ(this->device.written(), (std::vector<Batch>{{inputs[0], inputs[2]}, {inputs[2]}}));
  // The device logged the event where it dropped it; the model adds nothing.
  EXPECT_TRUE(this->log.lines().empty());
  EXPECT_EQ(raisedBy([&] { this->model->read(); }), "");
}

TYPED_TEST(ModelContract, AFailedBatchIsLoggedAndTheModelGoesOn) {
  const auto inputs = TypeParam::inputs();
  this->device.failNextWriteWith("transfer failed");
  this->open();
  this->send(inputs);
  this->send({inputs[2]});
  ASSERT_TRUE(eventually([&] { return !this->device.written().empty(); }));
  using Batch = typename TestFixture::Batch;
  EXPECT_EQ(this->device.written(), (std::vector<Batch>{{inputs[2]}}));
  EXPECT_EQ(this->log.lines(),
            std::vector<std::string>{"ERROR input batch of 3 events dropped: transfer failed"});

  const auto outputs = TypeParam::outputs();
  this->device.produce(outputs);
  EXPECT_EQ(this->receive(outputs.size()), outputs);
}

TYPED_TEST(ModelContract, OnlyABatchThatHoldsEventsIsLoggedAsDropped) {
  this->device.refuseEveryWriteWith("Board FX3 (bus 1, address 4) does not answer: it has gone");
  this->open();
  // Quiet cycles: each hands the device an empty batch, which it refuses.
  std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(this->log.lines().empty());
  this->send(TypeParam::inputs());
  ASSERT_TRUE(eventually([&] { return !this->log.lines().empty(); }));
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(this->log.lines(), std::vector<std::string>{"ERROR input batch of 3 events dropped: Board FX3 "
                                                        "(bus 1, address 4) does not answer: it has gone"});
  EXPECT_TRUE(this->device.written().empty());
}

TYPED_TEST(ModelContract, AGoneBoardEndsTheThreadAndEveryLaterCallRaisesItsText) {
  const std::string gone = "Board FX3 (bus 1, address 4) stopped: LIBUSB_ERROR_NO_DEVICE";
  this->open();
  this->device.goneWith(gone);
  ASSERT_TRUE(eventually([&] { return raisedBy([&] { this->model->assertRunning(); }) == gone; }));
  auto inputs = TypeParam::inputs();
  EXPECT_EQ(raisedBy([&] { this->model->read(); }), gone);
  EXPECT_EQ(raisedBy([&] { this->model->write(inputs); }), gone);
  EXPECT_EQ(raisedBy([&] { this->model->applyConfiguration({}); }), gone);
  EXPECT_TRUE(this->device.written().empty());
  EXPECT_EQ(this->log.lines(), std::vector<std::string>{"FATAL model thread ended: " + gone});

  // The thread has ended: nothing reads the device any more.
  const std::size_t reads = this->device.readCount();
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(this->device.readCount(), reads);
}

TYPED_TEST(ModelContract, AnInvalidConfigurationRaisesExactlyItsReportAndWritesNothing) {
  this->open();
  typename TestFixture::Model::Configuration config;
  TypeParam::invalidate(config);
  EXPECT_EQ(raisedBy([&] { this->model->applyConfiguration(config); }), TypeParam::report);
  std::this_thread::sleep_for(20ms);
  EXPECT_TRUE(this->device.written().empty());
}

TYPED_TEST(ModelContract, AValidConfigurationWritesItsTranslationOnce) {
  this->open();
  this->model->applyConfiguration(validConfiguration<TypeParam>());
  std::this_thread::sleep_for(20ms);
  const auto written = this->device.written();
  ASSERT_EQ(written.size(), 1u);
  ASSERT_EQ(written[0].size(), TypeParam::translationLength);
  // A family's own tests check its translation event by event; here the ends.
  if constexpr (requires { TypeParam::firstTranslated(); }) {
    EXPECT_EQ(written[0].front(), TypeParam::firstTranslated());
    EXPECT_EQ(written[0].back(), TypeParam::lastTranslated());
  }
}

}  // namespace
