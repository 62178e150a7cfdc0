// The dvs128 chip model over its own plexa module: what the family's encoder
// refuses. What every family's model does is in tests/chipkit.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "dvs128/Dvs128Model.h"
#include "dvs128/testboard/PlexaModule.h"
#include "plexa/PacketQueue.h"
#include "support/Eventually.h"

namespace {

using dvs128::event::InputEvent;
namespace event = dvs128::event;
using namespace std::chrono_literals;
using testsupport::eventually;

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

// A write that refuses events of its batch says, beside why the first was
// refused, how many of the others went out, and they did.
TEST(Dvs128ModelTest, AWriteThatRefusesEventsSaysHowManyOfTheOthersWereSent) {
  struct Case {
    std::vector<InputEvent> batch;
    std::string error;
    std::size_t packets;
  };
  const std::string refused = "ResetSensorPixel y 130 does not fit in the 7 bits of its input word";
  const std::vector<Case> cases{
      {{event::KillSensorPixel{5, 3}, event::ResetSensorPixel{130, 1}, event::ReadRegisterValue{33}},
       refused + "; the other 2 events of the batch were sent",
       2},
      {{event::ResetSensorPixel{130, 1}, event::ReadRegisterValue{33}},
       refused + "; the other event of the batch was sent",
       1},
      {{event::ResetSensorPixel{130, 1}, event::KillSensorPixel{0, 200}, event::ReadRegisterValue{33}},
       refused + "; 2 events of the batch were refused and the other 1 sent",
       1},
      {{event::ResetSensorPixel{130, 1}, event::KillSensorPixel{0, 200}},
       refused + "; no event of the batch was sent",
       0},
      {{event::ResetSensorPixel{130, 1}}, refused, 0},
  };
  for (const auto& c : cases) {
    plexa::PacketQueue outgoing;
    dvs128Testboard::PlexaModule module(outgoing);
    ASSERT_TRUE(outgoing.dequeue());  // the route packet
    dvs128::Dvs128Model model(module);
    auto batch = c.batch;
    try {
      model.write(batch);
      ADD_FAILURE() << c.error << ": accepted";
    } catch (const std::invalid_argument& error) {
      EXPECT_EQ(error.what(), c.error);
    }
    std::size_t packets = 0;
    while (outgoing.dequeue()) ++packets;
    EXPECT_EQ(packets, c.packets) << c.error;
  }
}

}  // namespace
