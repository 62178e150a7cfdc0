// The process's end stops the threads that objects enlisted, whoever owns
// them. The end happens once per process, so each case runs in a process of
// its own (a death test's child, started afresh) and tells what it saw by its
// exit status and standard error.

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/RunAlone.h"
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
  Owner() = default;
  explicit Owner(std::string name) : name(std::move(name)) {}

  std::string name;
  vessa::ThreadEnlistment enlistment;

  bool enlist(ThreadRank rank);
};

std::mutex stopsMutex;
std::vector<std::string> stops;

void noteStop(void* self) noexcept {
  auto* owner = static_cast<Owner*>(self);
  owner->enlistment.discharge();
  std::lock_guard lock(stopsMutex);
  stops.push_back(owner->name);
}

bool Owner::enlist(ThreadRank rank) {
  enlistment = vessa::enlistThread(this, rank, &noteStop);
  return static_cast<bool>(enlistment);
}

std::string joined(const std::vector<std::string>& names) {
  std::string text;
  for (const auto& name : names) text += (text.empty() ? "" : " ") + name;
  return text;
}

using testsupport::runAlone;

TEST(ProcessEnd, StopsTheNodesFirstAndTheUsbEventsLastAndWithinARankTheLastEnlistedFirst) {
  runAlone([] {
    static Owner usb{"usb"}, stream{"stream"}, board{"board"}, firstGraph{"graph-1"}, secondGraph{"graph-2"},
        node{"node"};
    // Enlisted in an order unlike the end's.
    const std::pair<Owner*, ThreadRank> enlisted[] = {
        {&usb, ThreadRank::usb},   {&firstGraph, ThreadRank::graph},  {&stream, ThreadRank::stream},
        {&node, ThreadRank::node}, {&secondGraph, ThreadRank::graph}, {&board, ThreadRank::board}};
    for (auto [owner, rank] : enlisted) {
      if (!owner->enlist(rank)) return std::string("refused before the end");
    }
    vessa::finishProcess();
    const std::string order = joined(stops);
    return order == "node graph-2 graph-1 board stream usb" ? std::string() : "stopped: " + order;
  });
}

TEST(ProcessEnd, AnOwnerEnlistedAgainKeepsItsFirstPlace) {
  runAlone([] {
    static Owner first{"first"}, second{"second"};
    first.enlist(ThreadRank::board);
    second.enlist(ThreadRank::board);
    // As a model that a configuration restarts enlists again.
    first.enlist(ThreadRank::board);
    vessa::finishProcess();
    return joined(stops) == "second first" ? std::string() : "stopped: " + joined(stops);
  });
}

TEST(ProcessEnd, AnOwnerWhoseEnlistmentWentIsLeftAlone) {
  runAlone([] {
    static Owner kept{"kept"};
    kept.enlist(ThreadRank::board);
    // Freed with its enlistment: a stop called on it reads freed memory.
    auto gone = std::make_unique<Owner>();
    gone->name = "gone";
    gone->enlist(ThreadRank::board);
    gone.reset();
    vessa::finishProcess();
    return joined(stops) == "kept" ? std::string() : "stopped: " + joined(stops);
  });
}

TEST(ProcessEnd, LeavesADischargedThreadAloneAndRefusesThreadsAfterIt) {
  runAlone([] {
    static Owner kept{"kept"}, discharged{"discharged"}, late{"late"};
    kept.enlist(ThreadRank::board);
    discharged.enlist(ThreadRank::board);
    discharged.enlistment.discharge();
    vessa::finishProcess();
    if (joined(stops) != "kept") return "stopped: " + joined(stops);
    if (late.enlist(ThreadRank::board)) return std::string("enlisted after the end");
    // A second end (the embedding's and a destructor's, say) stops nothing.
    vessa::finishProcess();
    return joined(stops) == "kept" ? std::string() : "stopped: " + joined(stops);
  });
}

// An enlistment moved about, as an owner that starts its thread again moves a
// new one into its member: the owners here keep their enlistments apart from
// themselves, and their stop notes only that it was called.
struct Named {
  std::string name;
};

void noteNamedStop(void* self) noexcept {
  std::lock_guard lock(stopsMutex);
  stops.push_back(static_cast<Named*>(self)->name);
}

vessa::ThreadEnlistment enlistNamed(Named& owner) {
  return vessa::enlistThread(&owner, ThreadRank::board, &noteNamedStop);
}

struct MoveCase {
  const char* name;
  // Leaves what it kept in `kept`; the enlistments it moved from are gone by
  // the time it returns. Returns a problem it saw, or nothing.
  std::string (*scenario)(Named& first, Named& second, std::optional<vessa::ThreadEnlistment>& kept);
  // Whether `kept` holds an owner once the scenario returns.
  bool keeps;
  // The stops the end then calls, in order.
  const char* stopped;
};

std::string sourceLeftEmpty(const vessa::ThreadEnlistment& source) {
  return source ? std::string("the enlistment moved from still holds its owner") : std::string();
}

const MoveCase moveCases[] = {
    {"Constructed",
     [](Named& first, Named&, std::optional<vessa::ThreadEnlistment>& kept) {
       auto source = enlistNamed(first);
       kept.emplace(std::move(source));
       return sourceLeftEmpty(source);
     },
     true, "first"},
    {"AssignedToAnEmptyOne",
     [](Named& first, Named&, std::optional<vessa::ThreadEnlistment>& kept) {
       auto source = enlistNamed(first);
       kept.emplace();
       *kept = std::move(source);
       return sourceLeftEmpty(source);
     },
     true, "first"},
    {"AssignedToOneOfTheSameOwner",
     [](Named& first, Named&, std::optional<vessa::ThreadEnlistment>& kept) {
       kept.emplace(enlistNamed(first));
       auto again = enlistNamed(first);
       *kept = std::move(again);
       return sourceLeftEmpty(again);
     },
     true, "first"},
    {"AssignedToOneOfAnotherOwner",
     [](Named& first, Named& second, std::optional<vessa::ThreadEnlistment>& kept) {
       kept.emplace(enlistNamed(first));
       auto other = enlistNamed(second);
       *kept = std::move(other);
       return sourceLeftEmpty(other);
     },
     true, "second"},
    {"AnEmptyOneAssignedToOneOfAnOwner",
     [](Named& first, Named&, std::optional<vessa::ThreadEnlistment>& kept) {
       kept.emplace(enlistNamed(first));
       *kept = vessa::ThreadEnlistment();
       return std::string();
     },
     false, ""},
};

void PrintTo(const MoveCase& move, std::ostream* out) { *out << move.name; }

class EnlistmentMove : public ::testing::TestWithParam<MoveCase> {};

// The end stops the owner that the kept enlistment holds and no other: not
// the one it held before (which may be gone), and not nothing because the
// enlistment moved from took its owner off as it went.
TEST_P(EnlistmentMove, LeavesOnTheListTheOwnerOfTheEnlistmentKeptAndNoOther) {
  const MoveCase& move = GetParam();
  runAlone([&move] {
    static Named first{"first"}, second{"second"};
    // In place when the end runs (the process ends without destroying it).
    static std::optional<vessa::ThreadEnlistment> kept;
    if (const std::string problem = move.scenario(first, second, kept); !problem.empty()) return problem;
    if (!kept || static_cast<bool>(*kept) != move.keeps) {
      return std::string(move.keeps ? "the enlistment kept holds no owner"
                                    : "the enlistment kept holds an owner");
    }
    vessa::finishProcess();
    return joined(stops) == move.stopped ? std::string() : "stopped: " + joined(stops);
  });
}

INSTANTIATE_TEST_SUITE_P(EveryMove, EnlistmentMove, ::testing::ValuesIn(moveCases),
                         [](const auto& info) { return std::string(info.param.name); });

// An owner that goes while the end is inside its stop must not go before the
// stop returns: its discharge waits for it.
std::atomic<bool> inStop{false};
std::atomic<pid_t> discharger{0};
std::atomic<bool> dischargeReturned{false};
std::atomic<bool> returnedDuringStop{false};

// Whether the thread sleeps in the kernel (a wait on a condition, a join).
bool sleeps(pid_t thread) {
  std::ifstream stat("/proc/self/task/" + std::to_string(thread) + "/stat");
  std::string line;
  std::getline(stat, line);
  const auto nameEnd = line.rfind(')');
  return nameEnd != std::string::npos && line.size() > nameEnd + 2 && line[nameEnd + 2] == 'S';
}

void slowStop(void*) noexcept {
  inStop = true;
  while (discharger.load() == 0) std::this_thread::yield();
  // The discharging thread has nothing to sleep on but the end: once it
  // sleeps, its discharge waits. A discharge that waits for nothing returns
  // (and says so, before the join it then sleeps in) instead.
  for (;;) {
    if (sleeps(discharger.load())) {
      returnedDuringStop = dischargeReturned.load();
      return;
    }
    if (dischargeReturned.load()) {
      returnedDuringStop = true;
      return;
    }
    std::this_thread::yield();
  }
}

TEST(ProcessEnd, AnOwnerThatGoesWhileTheEndStopsItWaitsUntilTheStopReturns) {
  runAlone([] {
    static Owner owner{"owner"};
    owner.enlistment = vessa::enlistThread(&owner, ThreadRank::board, &slowStop);
    std::thread end([] { vessa::finishProcess(); });
    const auto patience = std::chrono::steady_clock::now() + 10s;
    while (!inStop.load()) {
      if (std::chrono::steady_clock::now() > patience) std::_Exit(2);  // the end never stopped it
      std::this_thread::yield();
    }
    discharger = static_cast<pid_t>(syscall(SYS_gettid));
    owner.enlistment.discharge();
    dischargeReturned = true;
    end.join();
    return returnedDuringStop.load() ? std::string("the discharge returned while the stop ran")
                                     : std::string();
  });
}

TEST(ProcessEnd, AForkedChildStopsOnlyTheThreadsItEnlistedItself) {
  runAlone([] {
    static Owner parents{"parent's"}, childs{"child's"};
    parents.enlist(ThreadRank::board);
    const pid_t child = fork();
    if (child == 0) {
      childs.enlist(ThreadRank::board);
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

TEST(ProcessEnd, AChildForkedAfterItsParentsEndStopsTheThreadsItEnlists) {
  runAlone([] {
    static Owner parents{"parent's"}, childs{"child's"};
    parents.enlist(ThreadRank::board);
    vessa::finishProcess();
    const pid_t child = fork();
    if (child == 0) {
      if (!childs.enlist(ThreadRank::board)) std::_Exit(2);
      vessa::finishProcess();
      std::_Exit(joined(stops) == "parent's child's" ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 2) return std::string("the child was refused");
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
      return std::string("the child's end stopped other threads");
    return std::string();
  });
}

TEST(ProcessEnd, AChildThatEnlistsAnOwnerItsParentEnlistedStopsItAtItsEnd) {
  runAlone([] {
    // An object of the parent's that the child starts again (a board that a
    // forked worker reopens).
    static Owner shared{"shared"};
    shared.enlist(ThreadRank::board);
    const pid_t child = fork();
    if (child == 0) {
      shared.enlist(ThreadRank::board);
      vessa::finishProcess();
      std::_Exit(joined(stops) == "shared" ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::string("the child's end did not stop it");
    vessa::finishProcess();
    return joined(stops) == "shared" ? std::string() : "stopped: " + joined(stops);
  });
}

TEST(ProcessEnd, AStaticOwnerMadeBeforeTheListDischargesWhileTheProgramExits) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        // Made before the list is first used: exit() destroys it after
        // every static object made later.
        static Owner owner{"static"};
        owner.enlist(ThreadRank::stream);
        std::exit(3);
      },
      ::testing::ExitedWithCode(3), "");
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

TEST(ProcessEnd, LeavesAConsumerThatWasDestroyedAlone) {
  testsupport::expectTheEndLeavesADestroyedOwnerAlone([] {
    static vessa::Channel<int> channel;
    delete new IdleConsumer(channel);
  });
}

TEST(ProcessEnd, LeavesAnExecutorThatWasDestroyedAlone) {
  testsupport::expectTheEndLeavesADestroyedOwnerAlone([] { delete new vessa::GraphExecutor(3); });
}

TEST(ProcessEnd, AnExecutorStoppedByTheEndIsDestroyedWithoutJoiningItsWorkersAgain) {
  runAlone([] {
    auto pool = std::make_unique<vessa::GraphExecutor>(3);
    vessa::finishProcess();
    pool.reset();
    return std::string();
  });
}

}  // namespace
