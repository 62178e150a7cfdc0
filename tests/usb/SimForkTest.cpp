// A child forked while a thread of the parent holds a lock of the simulated
// boards goes on: it plugs a board of its own, and it exits without writing
// (or waiting to write) the reports its parent asked for. The parent's
// thread holds the lock on purpose until the fork has returned in the
// parent, so that the child inherits it held wherever the fork does not wait
// for it; a fork that waits for the lock lets the thread go on after a while.
//
// Each case runs in a process of its own (a death test's child, started
// afresh), which forks: a child that does not end within its time limit is
// killed and fails the case.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "sim/SimForkSafe.h"
#include "sim/SimFpga.h"
#include "sim/tarsk2b/SimTarsk2bTestboard.h"
#include "sim/usb/SimFx3Board.h"
#include "sim/usb/SimPlainUsbDevice.h"
#include "sim/usb/SimUsbBus.h"
#include "support/RunAlone.h"

extern "C" int talvo_sim_tarsk2b_report_input_words_at_exit(unsigned busNumber, unsigned address,
                                                            const char* path);

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
// A child that ends by exit() inherits ThreadSanitizer's record of the
// parent's holding thread, which it has not and cannot join: the runtime
// would end it with a report of a leaked thread in place of its own status.
extern "C" const char* __tsan_default_options() { return "report_thread_leaks=0"; }
#endif
#endif

namespace {

using namespace std::chrono_literals;
using sim::usb::SimUsbBus;

constexpr auto ChildLimit = 10s;
// How long the holder keeps its lock when the fork does not return: a fork
// that waits for the lock does not return before the holder lets it go.
constexpr auto HoldWhileForkWaits = 500ms;

// The parent's thread inside the simulator, holding a lock there.
class Holder {
 public:
  // Called by the holder, with the lock held: tells the test it is there
  // and waits for the fork.
  void holdUntilForked() {
    std::unique_lock lock(mutex);
    inside = true;
    changed.notify_all();
    changed.wait_for(lock, HoldWhileForkWaits, [this] { return forked; });
  }
  void waitUntilInside() {
    std::unique_lock lock(mutex);
    changed.wait(lock, [this] { return inside; });
  }
  void forkReturned() {
    std::lock_guard lock(mutex);
    forked = true;
    changed.notify_all();
  }

 private:
  std::mutex mutex;
  std::condition_variable changed;
  bool inside = false;
  bool forked = false;
};

// The child's exit status, or a text that says it hung (it is killed then).
std::string waitForChild(pid_t child, int expectedStatus) {
  const auto deadline = std::chrono::steady_clock::now() + ChildLimit;
  int status = 0;
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      return "the child hung";
    }
    std::this_thread::sleep_for(5ms);
  }
  if (!WIFEXITED(status)) return "the child ended by signal " + std::to_string(WTERMSIG(status));
  if (WEXITSTATUS(status) != expectedStatus)
    return "the child ended with " + std::to_string(WEXITSTATUS(status));
  return {};
}

// Forks while `hold` runs on a thread of its own and holds a lock there;
// the child runs `inChild` and ends with its status, which must be
// `expectedStatus`. Empty when it did.
std::string forkWhileHeld(Holder& holder, const std::function<void()>& hold,
                          const std::function<void()>& inChild, int expectedStatus) {
  std::thread holding(hold);
  holder.waitUntilInside();
  const pid_t child = fork();
  if (child == 0) {
    inChild();
    std::_Exit(expectedStatus);
  }
  holder.forkReturned();
  holding.join();
  if (child < 0) return "fork failed";
  return waitForChild(child, expectedStatus);
}

using testsupport::runAlone;

// A device whose destruction waits for the fork: unplugged while the bus
// holds its only reference, it is destroyed with the bus's lock held.
class DeviceDestroyedSlowly : public sim::usb::SimPlainUsbDevice {
 public:
  explicit DeviceDestroyedSlowly(Holder& holder)
      : SimPlainUsbDevice(0x04B4, 0x00F0, "SLOW"), holder(holder) {}
  ~DeviceDestroyedSlowly() override { holder.holdUntilForked(); }

 private:
  Holder& holder;
};

TEST(SimFork, AChildPlugsABoardWhileAThreadOfTheParentHeldTheBusLockAtTheFork) {
  runAlone([] {
    Holder holder;
    SimUsbBus::instance().plug(std::make_shared<DeviceDestroyedSlowly>(holder));
    return forkWhileHeld(
        holder, [] { SimUsbBus::instance().unplugAll(); },
        [] {
          const auto board = SimUsbBus::instance().plug(std::make_shared<sim::usb::SimFx3Board>(8, "CHILD"));
          if (SimUsbBus::instance().attachedDevices().size() != 1) std::_Exit(2);
        },
        0);
  });
}

// The words of one router event into layer 1, feature 2: its command word,
// pointer word and data word, three bytes each; the chip answers it with a
// spike.
const sim::SimPacket RouterEvent{sim::tarsk2b::SimTarsk2bChip::ModuleId,
                                 sim::Ev32,
                                 15,
                                 {0x00, 0x03, 0x04, 0x02, 0x04, 0x02, 0x03, 0x00, 0x00}};

TEST(SimFork, AChildReadsTheChipAndExitsWithItsOwnStatusWritingNoInheritedReportWhileTheChipLockWasHeld) {
  runAlone([] {
    Holder holder;
    const auto board =
        SimUsbBus::instance().plug(std::make_shared<sim::tarsk2b::SimTarsk2bTestboard>("T2B-FORK"));
    const std::string report =
        (std::filesystem::temp_directory_path() / ("talvo-sim-fork-report-" + std::to_string(getpid())))
            .string();
    std::filesystem::remove(report);
    if (talvo_sim_tarsk2b_report_input_words_at_exit(board->busNumber(), board->address(), report.c_str()) !=
        0) {
      return std::string("no report");
    }
    // The chip answers into an FPGA whose news waits for the fork, with the
    // chip's lock held.
    sim::SimFpga answers;
    answers.setChangeNotice([&holder] { holder.holdUntilForked(); });
    std::string problem = forkWhileHeld(
        holder, [&] { board->chip().onPacket(RouterEvent, answers); },
        [&] {
          // The inherited board answers too: the chip had taken the words.
          if (board->chip().inputWordCount() != 3) std::_Exit(2);
          std::exit(5);
        },
        5);
    if (problem.empty() && std::filesystem::exists(report)) problem = "the child wrote its parent's report";
    if (board->chip().inputWordCount() != 3) problem += " (the chip took another packet than the test meant)";
    std::filesystem::remove(report);
    return problem;
  });
}

// A thread of the parent waits on a condition variable of the simulator at the
// fork. The child has no such thread, yet the variable it inherits counts one
// waiter, whose wake-up a destruction (a board unplugged, a context ended)
// would wait for for good.
TEST(SimFork, AChildDestroysAConditionVariableThatAThreadOfTheParentWaitedOnAtTheFork) {
  runAlone([] {
    sim::ForkSafeMutex mutex;
    auto variable = std::make_unique<sim::ForkSafeConditionVariable>();
    bool waiting = false;
    bool woken = false;
    std::thread waiter([&] {
      std::unique_lock<std::mutex> lock(mutex);
      waiting = true;
      variable->wait(lock, [&] { return woken; });
    });
    // The waiter lets the lock go only inside its wait, where the variable
    // counts it: once the lock is free with `waiting` set, it waits there.
    const auto waits = [&] {
      std::lock_guard lock(mutex);
      return waiting;
    };
    while (!waits()) std::this_thread::yield();
    const pid_t child = fork();
    if (child == 0) {
      variable.reset();
      std::_Exit(0);
    }
    {
      std::lock_guard lock(mutex);
      woken = true;
    }
    variable->notify_all();
    waiter.join();
    if (child < 0) return std::string("fork failed");
    return waitForChild(child, 0);
  });
}

}  // namespace
