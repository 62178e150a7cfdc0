// The dvs128 chip model over a recording device: configurations are checked
// before anything is sent, and events move between the graph nodes and the
// device on the model's thread.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "dvs128/Dvs128Model.h"
#include "dvs128/testboard/PlexaModule.h"
#include "graph/nodes/BasicSinkNode.h"
#include "plexa/PacketQueue.h"

namespace {

using dvs128::configuration::Dvs128Configuration;
using dvs128::event::InputEvent;
using dvs128::event::OutputEvent;
namespace event = dvs128::event;
using namespace std::chrono_literals;

class RecordingDevice : public dvs128::Dvs128DeviceAPIInterface {
 public:
  std::vector<OutputEvent> read() override {
    std::lock_guard lock(mutex);
    return std::exchange(output, {});
  }
  void write(const std::vector<InputEvent>& events) override {
    std::lock_guard lock(mutex);
    if (!events.empty()) writes.push_back(events);
  }
  void produce(std::vector<OutputEvent> events) {
    std::lock_guard lock(mutex);
    output = std::move(events);
  }
  std::vector<std::vector<InputEvent>> written() {
    std::lock_guard lock(mutex);
    return writes;
  }

 private:
  std::mutex mutex;
  std::vector<std::vector<InputEvent>> writes;
  std::vector<OutputEvent> output;
};

bool eventually(const std::function<bool()>& condition) {
  for (int i = 0; i < 5000; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(1ms);
  }
  return false;
}

TEST(Dvs128ModelTest, AnInvalidConfigurationRaisesItsReportAndSendsNothing) {
  RecordingDevice device;
  dvs128::Dvs128Model model(device);
  Dvs128Configuration config;
  config.dvsLayer.destination = 9;
  try {
    model.applyConfiguration(config);
    ADD_FAILURE();
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(),
                 "destination layer must be in {0, 1, 2, 3, 4, 5, 6, 7, 8, 12, 13}. Actual: 9\n"
                 "DVS Layer is configured incorrectly.\n");
  }
  std::this_thread::sleep_for(30ms);
  EXPECT_TRUE(device.written().empty());
}

TEST(Dvs128ModelTest, AValidConfigurationGoesOutAsOneBatchOfRegisterWrites) {
  RecordingDevice device;
  dvs128::Dvs128Model model(device);
  model.applyConfiguration(Dvs128Configuration{});
  const auto written = device.written();
  ASSERT_EQ(written.size(), 1u);
  ASSERT_EQ(written[0].size(), 20u);
  EXPECT_EQ(written[0].front(), InputEvent(event::WriteRegisterValue{0, 173}));
  EXPECT_EQ(written[0].back(), InputEvent(event::WriteRegisterValue{36, 17}));
}

TEST(Dvs128ModelTest, EventsMoveBetweenTheNodesAndTheDevice) {
  RecordingDevice device;
  graph::nodes::BasicSinkNode<OutputEvent> sink;
  dvs128::Dvs128Model model(device);
  ASSERT_TRUE(model.getSourceNode().addDestination(sink.getInputChannel()));

  const auto input = std::make_shared<std::vector<InputEvent>>(
      std::vector<InputEvent>{event::KillSensorPixel{1, 2}, event::ReadRegisterValue{3}});
  const auto channel = vessa::detail::channelOf<std::shared_ptr<std::vector<InputEvent>>>(
                           model.getSinkNode().getInputChannel())
                           .lock();
  ASSERT_TRUE(channel);
  channel->send(input);
  ASSERT_TRUE(eventually([&] { return !device.written().empty(); }));
  EXPECT_EQ(device.written()[0], *input);

  device.produce({event::DvsEvent{1, true, 2, 3, 4}, event::RegisterValue{3, 9}});
  std::vector<OutputEvent> received;
  ASSERT_TRUE(eventually([&] {
    auto more = sink.getEventBuf();
    received.insert(received.end(), more.begin(), more.end());
    return received.size() >= 2;
  }));
  EXPECT_EQ(received,
            (std::vector<OutputEvent>{event::DvsEvent{1, true, 2, 3, 4}, event::RegisterValue{3, 9}}));
}

// A graph batch with an event the encoder refuses: the others of the batch
// reach the chip's module, and the next batch goes out as well.
TEST(Dvs128ModelTest, AnEventTheEncoderRefusesDropsOnlyItselfFromItsBatch) {
  plexa::PacketQueue outgoing;
  dvs128Testboard::PlexaModule module(outgoing);
  ASSERT_TRUE(outgoing.dequeue());  // the route packet
  dvs128::Dvs128Model model(module);
  const auto channel = vessa::detail::channelOf<std::shared_ptr<std::vector<InputEvent>>>(
                           model.getSinkNode().getInputChannel())
                           .lock();
  ASSERT_TRUE(channel);
  std::vector<std::uint32_t> headers;
  std::vector<std::uint8_t> firstBytes;
  const auto collect = [&](std::size_t count) {
    return eventually([&] {
      while (auto packet = outgoing.dequeue()) {
        headers.push_back((**packet).header);
        firstBytes.push_back((**packet).payload[0]);
      }
      return headers.size() >= count;
    });
  };

  channel->send(std::make_shared<std::vector<InputEvent>>(std::vector<InputEvent>{
      event::KillSensorPixel{5, 3}, event::ResetSensorPixel{130, 1}, event::ReadRegisterValue{33}}));
  ASSERT_TRUE(collect(2));
  channel->send(
      std::make_shared<std::vector<InputEvent>>(std::vector<InputEvent>{event::ReadRegisterValue{2}}));
  ASSERT_TRUE(collect(3));
  std::this_thread::sleep_for(30ms);
  collect(0);
  EXPECT_EQ(headers, (std::vector<std::uint32_t>{0x01054205, 0x04014201, 0x04014201}));
  EXPECT_EQ(firstBytes, (std::vector<std::uint8_t>{0x83, 0x21, 0x02}));
}

}  // namespace
