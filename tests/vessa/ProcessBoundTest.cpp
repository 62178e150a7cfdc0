#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "vessa/ProcessBound.h"

namespace {

using namespace std::chrono_literals;

// Counts its destructions; a destroyed object also wakes and joins a thread
// that waits on its condition variable, as the nodes and graphs do.
std::atomic<int> destroyed{0};

class Worker : public vessa::ProcessBound {
 public:
  Worker() : thread_([this] { waitForStop(); }) {}
  ~Worker() override {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
    ++destroyed;
  }

 private:
  void waitForStop() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return stopping_; });
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  bool stopping_ = false;
  std::thread thread_;
};

class Plain : public vessa::ProcessBound {
 public:
  ~Plain() override { ++destroyed; }
};

// A polymorphic base ahead of ProcessBound puts the bound part past the
// object's start.
struct Other {
  virtual ~Other() = default;
};

class Second : public Other, public vessa::ProcessBound {
 public:
  ~Second() override { ++destroyed; }
};

// Runs `body` in a forked child, which ends with its result as exit status;
// the status, or -1 for a child that did not end within 5 s (then killed) or
// ended by a signal.
int statusOfChild(const std::function<int()>& body) {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(body());
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  int status = 0;
  while (::waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(5ms);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ProcessBoundTest, ObjectsMadeBeforeAForkAreInheritedInTheChildOnly) {
  const Plain before;
  EXPECT_FALSE(before.inheritedByFork());
  // 1: the parent's object is not inherited; 2: the child's own object, or a
  // copy the child makes, is; 3: a grandchild inherits the child's objects.
  const auto child = [&] {
    if (!before.inheritedByFork()) return 1;
    const Plain own;
    const Plain copy(before);
    if (own.inheritedByFork() || copy.inheritedByFork()) return 2;
    const auto grandchild = [&] { return own.inheritedByFork() && before.inheritedByFork() ? 0 : 1; };
    return statusOfChild(grandchild) == 0 ? 0 : 3;
  };
  EXPECT_EQ(statusOfChild(child), 0);
  EXPECT_FALSE(before.inheritedByFork());
}

TEST(ProcessBoundTest, DeleteInTheChildLeavesAnInheritedObjectAsItIs) {
  // Its thread is the parent's: destroyed in the child, the join of a
  // thread that is not there would end the child or wait for ever.
  auto* inherited = new Worker;
  destroyed = 0;
  EXPECT_EQ(statusOfChild([&] {
              delete inherited;
              if (destroyed != 0) return 1;
              // No thread of the child's own: sanitizers refuse new threads
              // after a fork of a process that ran threads.
              std::unique_ptr<vessa::ProcessBound> own = std::make_unique<Plain>();
              own.reset();
              return destroyed == 1 ? 0 : 2;
            }),
            0);
  delete inherited;
  EXPECT_EQ(destroyed, 1);
}

// The delete frees the block the object was made in, not the address of
// its bound part.
TEST(ProcessBoundTest, ADeleteThroughTheBoundPartFreesTheWholeObject) {
  auto* const second = new Second;
  vessa::ProcessBound* const bound = second;
  ASSERT_NE(static_cast<void*>(bound), static_cast<void*>(second))
      << "the bound part is at the object's start";
  destroyed = 0;
  delete bound;
  EXPECT_EQ(destroyed, 1);
}

TEST(ProcessBoundTest, AnInheritedObjectRefusesWithTheForkText) {
  const Plain before;
  EXPECT_NO_THROW(before.refuseIfInherited("TalvoNode"));
  EXPECT_EQ(statusOfChild([&] {
              try {
                before.refuseIfInherited("TalvoNode");
              } catch (const std::runtime_error& error) {
                return std::string(error.what()) ==
                               "TalvoNode was made before this process forked: it belongs to the parent "
                               "process, and a forked child cannot use it."
                           ? 0
                           : 2;
              }
              return 1;
            }),
            0);
}

}  // namespace
