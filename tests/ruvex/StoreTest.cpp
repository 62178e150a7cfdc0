#include <gtest/gtest.h>

#include <functional>

#include "ruvex/Store.h"
#include "support/Hex.h"
#include "support/Requests.h"
#include "support/ServedTypes.h"

using testsupport::hex;
using testsupport::operator+;
using testtypes::Counter;
using namespace ruvex;

namespace device {
struct DeviceController {
  int unused = 0;
  bool ping() { return true; }
};
}  // namespace device

template <>
struct ruvex::MetaFunctionHolder<device::DeviceController> {
  static constexpr auto memberFuncs = std::make_tuple(method("ping", &device::DeviceController::ping));
};

namespace {

struct StoreTest : ::testing::Test {
  MessageChannel channel;
  Store store{channel, 7};

  std::vector<ElementDescription> takeContentUpdate() {
    auto response = testsupport::takeResponse(channel);
    EXPECT_TRUE(response);
    if (!response) return {};
    EXPECT_EQ(response->command, StoreCommand::contentUpdate);
    auto [uuidText, stream] = splitUUIDAndResponse(response->buffer);
    EXPECT_EQ(uuidText, "");
    return deserializeElement<std::vector<ElementDescription>>(stream);
  }
};

TEST_F(StoreTest, ObjectIdsAreNeverReused) {
  EXPECT_EQ(store.emplace<Counter>("a"), (StoreRef{7, 0}));
  EXPECT_EQ(store.emplace<Counter>("b"), (StoreRef{7, 1}));
  EXPECT_TRUE(store.erase({7, 0}));
  EXPECT_EQ(store.emplace<Counter>("c"), (StoreRef{7, 2}));
  EXPECT_EQ(store.size(), 2u);
}

TEST_F(StoreTest, DuplicateNameIsRefusedAndChangesNothing) {
  store.addObserverNode(3);
  store.emplace<Counter>("same");
  takeContentUpdate();
  try {
    store.emplace<Counter>("same");
    FAIL();
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "Name: same is already used by other element in the store!\n");
  }
  EXPECT_FALSE(channel.tryReceive()) << "no notification";
  EXPECT_EQ(store.emplace<Counter>("other").objId, 1u) << "next object id unchanged";
  EXPECT_EQ(store.emplace<Counter>("").objId, 2u) << "the empty name is a name";
  EXPECT_THROW(store.emplace<Counter>(""), std::runtime_error);
}

TEST_F(StoreTest, ObserversAreToldOfInsertionAndOfRemovalBeforeDestruction) {
  EXPECT_TRUE(store.addObserverNode(3));
  EXPECT_FALSE(store.addObserverNode(3));
  EXPECT_FALSE(store.addObserverNode(7)) << "a store never observes itself";
  int destroyed = 0;
  auto counter = std::make_unique<Counter>();
  counter->destroyed = &destroyed;
  store.insert("c", std::move(counter));
  EXPECT_EQ(takeContentUpdate(),
            (std::vector<ElementDescription>{{{7, 0}, "testtypes::Counter", "c", ElementStatus::inserted}}));
  EXPECT_FALSE(store.erase({8, 0})) << "another store's reference";
  EXPECT_FALSE(channel.tryReceive());
  EXPECT_TRUE(store.erase({7, 0}));
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(takeContentUpdate(),
            (std::vector<ElementDescription>{{{7, 0}, "testtypes::Counter", "c", ElementStatus::removed}}));
  EXPECT_FALSE(store.erase({7, 0}));
}

TEST_F(StoreTest, ContentUpdateOfTheDeviceControllerIs92Bytes) {
  store.addObserverNode(2);
  Store mainStore(channel, 1);
  mainStore.addObserverNode(2);
  mainStore.emplace<device::DeviceController>("DeviceController");
  auto response = testsupport::takeResponse(channel);
  ASSERT_TRUE(response);
  EXPECT_EQ(response->dispatcher, 2u);
  EXPECT_EQ(response->buffer, hex("00 00 00 00 00 00 00 00  01 00 00 00 00 00 00 00"
                                  "01 00 00 00 00 00 00 00  00 00 00 00 00 00 00 00"
                                  "18 00 00 00 00 00 00 00") +
                                  testsupport::ascii("device::DeviceController") +
                                  hex("10 00 00 00 00 00 00 00") + testsupport::ascii("DeviceController") +
                                  hex("00 00 00 00"));
  EXPECT_EQ(response->buffer.size(), 92u);
}

TEST_F(StoreTest, ReportListsElementsInAscendingIdAsListed) {
  EXPECT_TRUE(store.report().empty());
  for (const char* name : {"a", "b", "c", "d", "e", "f"}) store.emplace<Counter>(name);
  for (std::uint64_t id : {1, 3, 4}) store.erase({7, id});
  const auto report = store.report();
  ASSERT_EQ(report.size(), 3u);
  EXPECT_EQ(report[0], (ElementDescription{{7, 0}, "testtypes::Counter", "a", ElementStatus::listed}));
  EXPECT_EQ(report[1].reference.objId, 2u);
  EXPECT_EQ(report[2].reference.objId, 5u);
}

TEST_F(StoreTest, ServedOperationMayInsertIntoItsOwnStore) {
  store.addObserverNode(3);
  auto counter = std::make_unique<Counter>();
  counter->store = &store;
  store.insert("root", std::move(counter));
  takeContentUpdate();
  store.receiveMsg({0, {7, 0}, StoreCommand::call, testtypes::index::spawn},
                   serializeToBuffer(std::string("child")) + testsupport::trailer(3, 0));
  const auto inserted = takeContentUpdate();
  ASSERT_EQ(inserted.size(), 1u);
  EXPECT_EQ(inserted[0].status, ElementStatus::inserted) << "notified before the served answer";
  auto answer = testsupport::takeResponse(channel);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->command, StoreCommand::response);
}

TEST_F(StoreTest, MessageForUnknownObjectIsRefused) {
  EXPECT_THROW(store.receiveMsg({0, {7, 9}, StoreCommand::call, 0}, {}), std::runtime_error);
}

// An element that can go on its own, as an unplugged board does.
struct Board final : Departable {
  bool gone = false;
  int* destroyed = nullptr;
  ~Board() {
    if (destroyed != nullptr) ++*destroyed;
  }
  bool hasGone() override { return gone; }
  bool ping() { return true; }
};

// Destroys the store's other elements in its own destructor, as a device
// controller closes the devices it opened.
struct Owner {
  Store* store = nullptr;
  std::vector<StoreRef> opened;
  ~Owner() {
    for (const auto& ref : opened) EXPECT_FALSE(store->erase(ref)) << "already gone";
  }
  bool ping() { return true; }
};

}  // namespace

template <>
struct ruvex::MetaFunctionHolder<Owner> {
  static constexpr auto memberFuncs = std::make_tuple(method("ping", &Owner::ping));
};

template <>
struct ruvex::MetaFunctionHolder<Board> {
  static constexpr auto memberFuncs = std::make_tuple(method("ping", &Board::ping));
};

namespace {

TEST_F(StoreTest, ClaimingANameRemovesOnlyAnElementThatHasGone) {
  const std::string refused = "Name: board is already used by other element in the store!\n";
  struct Case {
    const char* what;
    std::function<void(Store&, int*)> storeUnderTheName;
    const char* error;  // null: the name is claimed
  };
  const std::vector<Case> cases{
      {"nothing under the name", [](Store&, int*) {}, nullptr},
      {"a board that has gone",
       [](Store& store, int* destroyed) {
         auto board = std::make_unique<Board>();
         board->gone = true;
         board->destroyed = destroyed;
         store.insert("board", std::move(board));
       },
       nullptr},
      {"a board still there",
       [](Store& store, int* destroyed) {
         auto board = std::make_unique<Board>();
         board->destroyed = destroyed;
         store.insert("board", std::move(board));
       },
       refused.c_str()},
      {"an element that cannot go",
       [](Store& store, int* destroyed) {
         auto counter = std::make_unique<Counter>();
         counter->destroyed = destroyed;
         store.insert("board", std::move(counter));
       },
       refused.c_str()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Outlives the store, whose elements count into it as they go.
    int destroyed = 0;
    MessageChannel caseChannel;
    Store caseStore(caseChannel, 7);
    caseStore.emplace<Counter>("other");
    c.storeUnderTheName(caseStore, &destroyed);
    const std::uint64_t before = caseStore.size();
    caseStore.addObserverNode(3);
    if (c.error != nullptr) {
      try {
        caseStore.claimName("board");
        FAIL() << "claimed";
      } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), c.error);
      }
      EXPECT_EQ(destroyed, 0);
      EXPECT_EQ(caseStore.size(), before);
      EXPECT_FALSE(caseChannel.tryReceive()) << "no notification";
      continue;
    }
    caseStore.claimName("board");
    if (before == 2) {
      EXPECT_EQ(destroyed, 1);
      auto response = testsupport::takeResponse(caseChannel);
      ASSERT_TRUE(response);
      auto [uuidText, stream] = splitUUIDAndResponse(response->buffer);
      EXPECT_EQ(deserializeElement<std::vector<ElementDescription>>(stream),
                (std::vector<ElementDescription>{
                    {{7, 1}, registeredName<Board>(), "board", ElementStatus::removed}}));
      EXPECT_THROW(caseStore.receiveMsg({0, {7, 1}, StoreCommand::call, 0}, {}), std::runtime_error)
          << "the gone element's proxies reach nothing";
    }
    EXPECT_FALSE(caseChannel.tryReceive());
    EXPECT_EQ(caseStore.size(), 1u) << "only the other element is left";
    EXPECT_EQ(caseStore.emplace<Board>("board"), (StoreRef{7, before})) << "a new element takes the name";
  }
}

TEST_F(StoreTest, ANewElementTakesTheNameOfAGoneOneAndIsDestroyedWhileTheOneThereStays) {
  struct Case {
    const char* what;
    bool storedHasGone;
    int storedDestroyed;
    int newDestroyed;
  };
  for (const Case& c :
       {Case{"stored board gone", true, 1, 0}, Case{"stored board still there", false, 0, 1}}) {
    SCOPED_TRACE(c.what);
    int storedDestroyed = 0;
    int newDestroyed = 0;
    MessageChannel caseChannel;
    {
      Store caseStore(caseChannel, 7);
      auto stored = std::make_unique<Board>();
      stored->gone = c.storedHasGone;
      stored->destroyed = &storedDestroyed;
      caseStore.insert("board", std::move(stored));
      auto fresh = std::make_unique<Board>();
      fresh->destroyed = &newDestroyed;
      if (c.storedHasGone) {
        EXPECT_EQ(caseStore.insertInPlaceOfGone("board", std::move(fresh)), (StoreRef{7, 1}));
      } else {
        try {
          caseStore.insertInPlaceOfGone("board", std::move(fresh));
          ADD_FAILURE() << "inserted";
        } catch (const std::runtime_error& error) {
          EXPECT_STREQ(error.what(), "Name: board is already used by other element in the store!\n");
        }
      }
      EXPECT_EQ(storedDestroyed, c.storedDestroyed);
      EXPECT_EQ(newDestroyed, c.newDestroyed);
      const auto report = caseStore.report();
      ASSERT_EQ(report.size(), 1u);
      EXPECT_EQ(report[0].reference.objId, c.storedHasGone ? 1u : 0u);
    }
  }
}

TEST_F(StoreTest, DestructorTakesElementsOutNewestFirst) {
  auto owner = std::make_unique<Owner>();
  Owner* raw = owner.get();
  raw->store = &store;
  store.insert("owner", std::move(owner));
  raw->opened.push_back(store.emplace<Counter>("device"));
  // The store's destructor runs at the end of the fixture: the device goes
  // first, then the owner, whose erase finds nothing.
}

}  // namespace
