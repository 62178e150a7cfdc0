// The process's end stops the threads that objects enlisted, whoever owns
// them. The end happens once per process, so each case runs in a process of
// its own (a death test's child, started afresh) and tells what it saw by its
// exit status and standard error.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/ThreadsAtTheEnd.h"
#include "vessa/Channel.h"
#include "vessa/Consumer.h"
#include "vessa/GraphExecutor.h"
#include "vessa/ProcessEnd.h"

namespace {

using namespace std::chrono_literals;
using vessa::ThreadRank;

// An owner whose stop, as a real owner's, first takes itself off the list,
// then notes that it was stopped.
struct Owner {
  std::string name;
};

std::mutex stopsMutex;
std::vector<std::string> stops;

void noteStop(void* self) noexcept {
  auto* owner = static_cast<Owner*>(self);
  vessa::dischargeThread(owner);
  std::lock_guard lock(stopsMutex);
  stops.push_back(owner->name);
}

std::string joined(const std::vector<std::string>& names) {
  std::string text;
  for (const auto& name : names) text += (text.empty() ? "" : " ") + name;
  return text;
}

// Runs `scenario` in a fresh process: it passes when the scenario returns an
// empty text, and fails with the text it returns otherwise.
void runAlone(const std::function<std::string()>& scenario) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const std::string problem = scenario();
        if (!problem.empty()) {
          std::fprintf(stderr, "%s\n", problem.c_str());
          std::_Exit(1);
        }
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(ProcessEnd, StopsTheNodesFirstAndTheUsbEventsLastAndWithinARankTheLastEnlistedFirst) {
  runAlone([] {
    static Owner usb{"usb"}, stream{"stream"}, board{"board"}, firstGraph{"graph-1"}, secondGraph{"graph-2"},
        node{"node"};
    // Enlisted in an order unlike the end's.
    const std::pair<Owner*, ThreadRank> enlisted[] = {
        {&usb, ThreadRank::usb},   {&firstGraph, ThreadRank::graph},  {&stream, ThreadRank::stream},
        {&node, ThreadRank::node}, {&secondGraph, ThreadRank::graph}, {&board, ThreadRank::board}};
    for (auto [owner, rank] : enlisted) {
      if (!vessa::enlistThread(owner, rank, &noteStop)) return std::string("refused before the end");
    }
    // Enlisting again changes neither the place nor the count.
    vessa::enlistThread(&usb, ThreadRank::usb, &noteStop);
    vessa::finishProcess();
    const std::string order = joined(stops);
    return order == "node graph-2 graph-1 board stream usb" ? std::string() : "stopped: " + order;
  });
}

TEST(ProcessEnd, LeavesADischargedThreadAloneAndRefusesThreadsAfterIt) {
  runAlone([] {
    static Owner kept{"kept"}, discharged{"discharged"}, late{"late"};
    vessa::enlistThread(&kept, ThreadRank::board, &noteStop);
    vessa::enlistThread(&discharged, ThreadRank::board, &noteStop);
    vessa::dischargeThread(&discharged);
    vessa::finishProcess();
    if (joined(stops) != "kept") return "stopped: " + joined(stops);
    if (vessa::enlistThread(&late, ThreadRank::board, &noteStop))
      return std::string("enlisted after the end");
    // A second end (the embedding's and a destructor's, say) stops nothing.
    vessa::finishProcess();
    return joined(stops) == "kept" ? std::string() : "stopped: " + joined(stops);
  });
}

// An owner that goes while the end is inside its stop must not go before the
// stop returns: its discharge waits for it.
std::atomic<bool> inStop{false};
std::atomic<bool> dischargeBegun{false};
std::atomic<bool> dischargeReturned{false};
std::atomic<bool> returnedDuringStop{false};

void slowStop(void*) noexcept {
  inStop = true;
  while (!dischargeBegun.load()) std::this_thread::yield();
  // A discharge that waits for nothing returns at once; the stop goes on
  // for a while to give it the time.
  const auto until = std::chrono::steady_clock::now() + 200ms;
  while (std::chrono::steady_clock::now() < until && !dischargeReturned.load()) std::this_thread::yield();
  returnedDuringStop = dischargeReturned.load();
}

TEST(ProcessEnd, AnOwnerThatGoesWhileTheEndStopsItWaitsUntilTheStopReturns) {
  runAlone([] {
    static Owner owner{"owner"};
    vessa::enlistThread(&owner, ThreadRank::board, &slowStop);
    std::thread end([] { vessa::finishProcess(); });
    const auto patience = std::chrono::steady_clock::now() + 10s;
    while (!inStop.load()) {
      if (std::chrono::steady_clock::now() > patience) std::_Exit(2);  // the end never stopped it
      std::this_thread::yield();
    }
    dischargeBegun = true;
    vessa::dischargeThread(&owner);
    dischargeReturned = true;
    end.join();
    return returnedDuringStop.load() ? std::string("the discharge returned while the stop ran")
                                     : std::string();
  });
}

TEST(ProcessEnd, AForkedChildStopsOnlyTheThreadsItEnlistedItself) {
  runAlone([] {
    static Owner parents{"parent's"}, childs{"child's"};
    vessa::enlistThread(&parents, ThreadRank::board, &noteStop);
    const pid_t child = fork();
    if (child == 0) {
      vessa::enlistThread(&childs, ThreadRank::board, &noteStop);
      vessa::finishProcess();
      std::_Exit(joined(stops) == "child's" ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
      return std::string("the child stopped another's thread");
    // The child's end changed nothing here.
    vessa::finishProcess();
    return joined(stops) == "parent's" ? std::string() : "stopped: " + joined(stops);
  });
}

class IdleConsumer final : public vessa::Consumer<int> {
 public:
  explicit IdleConsumer(vessa::Channel<int>& channel) : Consumer(channel) { start(); }
  ~IdleConsumer() override { stop(); }

 private:
  void enqueuedItem(int&&) override {}
};

TEST(ProcessEnd, StopsTheThreadOfAConsumerThatIsNeverDestroyed) {
  testsupport::expectTheEndStopsTheThreadsOf([] { new IdleConsumer(*new vessa::Channel<int>); });
}

TEST(ProcessEnd, StopsTheWorkersOfAnExecutorThatIsNeverDestroyed) {
  testsupport::expectTheEndStopsTheThreadsOf([] { new vessa::GraphExecutor(3); });
}

}  // namespace
