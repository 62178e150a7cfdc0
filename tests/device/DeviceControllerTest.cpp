#include <gtest/gtest.h>

#include <atomic>
#include <iostream>
#include <log4cpp/Category.hh>
#include <log4cpp/PatternLayout.hh>
#include <log4cpp/StringQueueAppender.hh>
#include <sstream>

#include "device/DeviceController.h"
#include "device/Registrars.h"
#include "ruvex/Store.h"
#include "support/Hex.h"
#include "support/Requests.h"

namespace device {
namespace {

using testsupport::operator+;

// A device kind of this test: its discoverer lists `attached`, its objects
// count themselves.
std::vector<DeviceInfo> attached;
std::atomic<int> liveBoards{0};

struct FakeBoard {
  explicit FakeBoard(const DeviceInfo& info) {
    if (info.serial_number == "broken") throw std::runtime_error("cannot open " + info.getDescription());
    ++liveBoards;
  }
  ~FakeBoard() { --liveBoards; }
  int ping() { return 1; }
};

struct FakeDiscoverer : DeviceDiscovererInterface {
  std::vector<DeviceInfo> getDevices() const override { return attached; }
};

// A second discoverer under the same name must be ignored.
struct IgnoredDiscoverer : DeviceDiscovererInterface {
  std::vector<DeviceInfo> getDevices() const override {
    return {DeviceInfo("ignored", 9, 9, 0, "FakeBoard")};
  }
};

const DiscovererRegistrar<FakeDiscoverer> discoverer("FakeBoard");
const DiscovererRegistrar<IgnoredDiscoverer> ignored("FakeBoard");
const DeviceBuilderRegistrar<FakeBoard> builder("FakeBoard");
const DeviceStoreHelperRegistrar<FakeBoard> storeHelper("FakeBoard");

DeviceInfo board(std::uint32_t bus, std::uint32_t address, std::string serial = "S") {
  DeviceInfo info(std::move(serial), static_cast<std::int32_t>(bus), static_cast<std::int32_t>(address), 0,
                  "FakeBoard");
  info.daughter_board_num = 1;
  return info;
}

// Captures standard output while alive.
struct Console {
  Console() : old(std::cout.rdbuf(text.rdbuf())) {}
  ~Console() { std::cout.rdbuf(old); }
  std::ostringstream text;
  std::streambuf* old;
};

TEST(DeviceControllerAlone, ListsNothingWhenNothingIsAttached) {
  ruvex::MessageChannel channel;
  ruvex::Store store(channel, 1);
  DeviceController controller(store);
  attached.clear();
  EXPECT_TRUE(controller.getUnopenedDevices().empty());
  EXPECT_TRUE(controller.getOpenedDevices().empty());
}

struct Fixture : testing::Test {
  Fixture() { attached.clear(); }
  ~Fixture() override { attached.clear(); }
  ruvex::MessageChannel channel;
  ruvex::Store store{channel, 4};
  DeviceController controller{store};
};

using DeviceControllerOpen = Fixture;

TEST_F(DeviceControllerOpen, OpensIntoTheStoreListsAndClosesAgain) {
  attached = {board(1, 3), board(1, 4)};
  const OpenedDevice record = controller.openDevice(board(1, 3), "first");
  EXPECT_EQ(record.name, "first");
  EXPECT_EQ(record.device_info, board(1, 3));
  EXPECT_EQ(record.store_ref, (ruvex::StoreRef{4, 0}));
  EXPECT_EQ(liveBoards, 1);
  ASSERT_EQ(store.report().size(), 1u);
  EXPECT_EQ(store.report()[0].name, "first");
  EXPECT_EQ(controller.getUnopenedDevices(), std::vector<DeviceInfo>{board(1, 4)});

  controller.closeDevice("first");
  EXPECT_EQ(liveBoards, 0);
  EXPECT_EQ(store.size(), 0u);
  EXPECT_EQ(controller.getUnopenedDevices().size(), 2u);
  controller.openDevice(board(1, 4), "first");
  EXPECT_EQ(liveBoards, 1);
  controller.closeDevice("first");
}

TEST_F(DeviceControllerOpen, ADeviceOpenAlreadyGivesItsRecordAndPrintsItsName) {
  controller.openDevice(board(1, 3), "first");
  Console console;
  // Same place on the bus, another serial number: one device.
  const OpenedDevice again = controller.openDevice(board(1, 3, "other"), "second");
  EXPECT_EQ(again.name, "first");
  EXPECT_EQ(console.text.str(), "This device is already opened with name: first\n");
  EXPECT_EQ(store.size(), 1u);
  EXPECT_EQ(liveBoards, 1);
  controller.closeDevice("first");
}

TEST_F(DeviceControllerOpen, ANameInUseIsRefusedInsteadOfAnsweringWithTheOtherDevice) {
  controller.openDevice(board(1, 3), "first");
  Console console;
  try {
    controller.openDevice(board(1, 4), "first");
    FAIL() << "opened under a name in use";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "There is a device called first opened.");
  }
  EXPECT_EQ(console.text.str(), "There is a device called first opened.\n");
  EXPECT_EQ(liveBoards, 1);
  EXPECT_EQ(controller.getOpenedDevices().size(), 1u);
  controller.closeDevice("first");
}

TEST_F(DeviceControllerOpen, OpenedDevicesComeOrderedByBusThenAddress) {
  controller.openDevice(board(2, 1), "c");
  controller.openDevice(board(1, 9), "b");
  controller.openDevice(board(1, 2), "a");
  const auto opened = controller.getOpenedDevices();
  ASSERT_EQ(opened.size(), 3u);
  EXPECT_EQ(opened[0].name, "a");
  EXPECT_EQ(opened[1].name, "b");
  EXPECT_EQ(opened[2].name, "c");
}

TEST_F(DeviceControllerOpen, FailuresChangeNoRecord) {
  DeviceInfo unknown = board(1, 1);
  unknown.device_type_name = "NoSuchBoard";
  EXPECT_THROW(
      {
        try {
          controller.openDevice(unknown, "x");
        } catch (const std::runtime_error& error) {
          EXPECT_STREQ(error.what(), "Device builder missing for: NoSuchBoard");
          throw;
        }
      },
      std::runtime_error);
  EXPECT_THROW(controller.openDevice(board(1, 2, "broken"), "x"), std::runtime_error);
  // The store refuses the name of another element; the built device dies.
  store.insert("taken", std::make_unique<int>(0));
  EXPECT_THROW(controller.openDevice(board(1, 3), "taken"), std::runtime_error);
  EXPECT_EQ(liveBoards, 0);
  EXPECT_TRUE(controller.getOpenedDevices().empty());
  EXPECT_EQ(store.size(), 1u);
  controller.closeDevice("x");  // unknown: nothing happens
}

// Collects the lines logged under some categories while alive.
class LogLines {
 public:
  explicit LogLines(std::vector<std::string> names) : names(std::move(names)) {
    for (const auto& name : this->names) {
      auto* appender = new log4cpp::StringQueueAppender(name);
      auto* layout = new log4cpp::PatternLayout();
      layout->setConversionPattern("%c %p %m");
      appender->setLayout(layout);
      auto& category = log4cpp::Category::getInstance(name);
      category.setPriority(log4cpp::Priority::DEBUG);
      category.addAppender(appender);
      appenders.push_back(appender);
    }
  }
  ~LogLines() {
    for (const auto& name : names) log4cpp::Category::getInstance(name).removeAllAppenders();
  }
  std::vector<std::string> take() {
    std::vector<std::string> lines;
    for (auto* appender : appenders) {
      auto& queue = appender->getQueue();
      for (; !queue.empty(); queue.pop()) lines.push_back(queue.front());
    }
    return lines;
  }

 private:
  std::vector<std::string> names;
  std::vector<log4cpp::StringQueueAppender*> appenders;
};

TEST_F(DeviceControllerOpen, LogsEachOperationUnderItsCategory) {
  LogLines log({"device::DeviceController", "device::DeviceFactory"});
  controller.getUnopenedDevices();
  controller.getOpenedDevices();
  controller.openDevice(board(1, 3), "a");
  DeviceInfo unknown = board(1, 4);
  unknown.device_type_name = "NoSuchBoard";
  EXPECT_THROW(controller.openDevice(unknown, "b"), std::runtime_error);
  EXPECT_EQ(log.take(), (std::vector<std::string>{
                            "device::DeviceController DEBUG getUnopenedDevices",
                            "device::DeviceController DEBUG getOpenedDevices",
                            "device::DeviceController DEBUG openDevice",
                            "device::DeviceController DEBUG openDevice",
                            "device::DeviceFactory DEBUG getDevice retrieve for FakeBoard",
                            "device::DeviceFactory FATAL getDevice Device builder missing for: NoSuchBoard",
                        }));
}

TEST(DeviceControllerLife, DestroyingTheControllerClosesItsDevices) {
  ruvex::MessageChannel channel;
  ruvex::Store store(channel, 4);
  {
    DeviceController controller(store);
    controller.openDevice(board(1, 3), "a");
    controller.openDevice(board(1, 4), "b");
    EXPECT_EQ(liveBoards, 2);
  }
  EXPECT_EQ(liveBoards, 0);
  EXPECT_EQ(store.size(), 0u);
}

TEST(DeviceControllerLife, AStoreTornDownWithTheControllerInItDestroysEverythingOnce) {
  {
    ruvex::MessageChannel channel;
    ruvex::Store store(channel, 4);
    auto owned = std::make_unique<DeviceController>(store);
    DeviceController& controller = *owned;
    EXPECT_EQ(store.insert("DeviceController", std::move(owned)).objId, 0u);
    controller.openDevice(board(1, 3), "a");
    controller.openDevice(board(1, 4), "b");
    EXPECT_EQ(liveBoards, 2);
  }
  EXPECT_EQ(liveBoards, 0);
}

// The controller served as the node serves it: a Call addressed to its
// element, answered on the node's channel.
class DeviceControllerServed : public testing::Test {
 protected:
  DeviceControllerServed() {
    attached.clear();
    store.insert("DeviceController", std::make_unique<DeviceController>(store));
  }
  ~DeviceControllerServed() override { attached.clear(); }

  // The answer's payload after the UUID, or nothing when none came.
  std::optional<ruvex::Bytes> call(std::uint64_t method, const ruvex::Bytes& arguments) {
    store.receiveMsg({0, {4, 0}, ruvex::StoreCommand::call, method}, arguments + testsupport::trailer(21, 1));
    auto response = testsupport::takeResponse(channel);
    if (!response) return std::nullopt;
    EXPECT_EQ(response->dispatcher, 21u);
    EXPECT_EQ(response->command, ruvex::StoreCommand::response);
    const ruvex::Bytes uuid = ruvex::serializeToBuffer(ruvex::uuid{0, 1}.str());
    EXPECT_TRUE(std::equal(uuid.begin(), uuid.end(), response->buffer.begin()));
    return ruvex::Bytes(response->buffer.begin() + static_cast<std::ptrdiff_t>(uuid.size()),
                        response->buffer.end());
  }

  ruvex::MessageChannel channel;
  ruvex::Store store{channel, 4};
};

TEST_F(DeviceControllerServed, ServesItsFourMethodsByIndex) {
  using testsupport::hex;
  EXPECT_EQ(call(0, {}), hex("0000000000000000"));
  EXPECT_EQ(call(1, {}), hex("0000000000000000"));
  // open_device: a description record ("S", bus 1, address 3, "FakeBoard", 1 daughter board), then "ab".
  const auto description =
      hex("0100000000000000 53 01000000 03000000 00000000 0900000000000000 46616b65426f617264 01");
  const auto opened = call(2, description + hex("0200000000000000 6162"));
  EXPECT_EQ(opened, description + hex("0200000000000000 6162"));
  EXPECT_EQ(store.report().back().name, "ab");
  EXPECT_EQ(call(1, {}), hex("0100000000000000") + description + hex("0200000000000000 6162"));
  EXPECT_EQ(call(3, hex("0600000000000000 6e6f626f6479")), ruvex::Bytes{}) << "closing an unknown name";
  EXPECT_EQ(call(3, hex("0200000000000000 6162")), ruvex::Bytes{});
  EXPECT_EQ(store.size(), 1u);
  EXPECT_EQ(liveBoards, 0);
}

TEST_F(DeviceControllerServed, AnIndexBeyondItsMethodsOrACutPayloadRunsNothing) {
  EXPECT_THROW(store.receiveMsg({0, {4, 0}, ruvex::StoreCommand::call, 4}, testsupport::trailer(21, 1)),
               std::runtime_error);
  EXPECT_THROW(
      store.receiveMsg({0, {4, 0}, ruvex::StoreCommand::call, 2}, testsupport::hex("0100000000000000 53")),
      std::runtime_error);
  EXPECT_FALSE(testsupport::takeResponse(channel));
  EXPECT_EQ(store.size(), 1u);
}

}  // namespace
}  // namespace device
