// A forked child uses the framework's process-wide registries while a thread
// of its parent held their lock at the fork, or while its parent ended every
// node; a node dropped while the nodes are ended. Each case runs in a process
// of its own (a death test's, started afresh).

#include <gtest/gtest.h>
#include <signal.h>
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

#include "ruvex/BoxedPtr.h"
#include "ruvex/RuvexNode.h"
#include "ruvex/remote/RPCFuture.h"
#include "support/ForkWhileHeld.h"
#include "support/RunAlone.h"
#include "vessa/ForkSafeMutex.h"

namespace {

int anObject = 0;

void issueAndRevokeABox() {
  ruvex::detail::issueBox(&anObject, "int");
  ruvex::revokeBoxedPtrs(&anObject);
}

void enlistAndDischargeANode() {
  ruvex::detail::enlistNode(&anObject, [](void*) noexcept {});
  ruvex::detail::dischargeNode(&anObject);
}

void setTheTimeLimits() { ruvex::setTimeLimits(ruvex::timeLimits()); }

struct Registry {
  const char* name;
  const char* lock;
  // Puts the lock in use first; the child does it again.
  void (*use)();
};

class ForkedRegistry : public ::testing::TestWithParam<Registry> {};

TEST_P(ForkedRegistry, AChildUsesItWhileAThreadOfItsParentHeldItsLock) {
  const Registry registry = GetParam();
  testsupport::runAlone([&] { return testsupport::forkWhileEnrolledLockHeld(registry.lock, registry.use); });
}

INSTANTIATE_TEST_SUITE_P(Registries, ForkedRegistry,
                         ::testing::Values(Registry{"IssuedBoxes", "issued boxes", &issueAndRevokeABox},
                                           Registry{"LiveNodes", "live nodes", &enlistAndDischargeANode},
                                           Registry{"TimeLimits", "time limits", &setTheTimeLimits}),
                         [](const auto& info) { return std::string(info.param.name); });

// What a node's end below waits for, and what it saw.
std::atomic<bool> endBegun{false};
std::atomic<bool> forkReturned{false};
std::atomic<pid_t> dropper{0};
std::atomic<bool> dropBegun{false};
std::atomic<bool> dropped{false};
std::atomic<bool> secondEnded{false};
std::atomic<const char*> endsProblem{""};

// Far more than a fork or a wake-up takes on a loaded machine: reached only
// when what the end waits for never comes.
constexpr auto Patience = std::chrono::seconds(10);

void awaitWithinPatience(const std::function<bool()>& condition, const char* problem) {
  const auto deadline = std::chrono::steady_clock::now() + Patience;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) {
      endsProblem = problem;
      return;
    }
    std::this_thread::yield();
  }
}

// A node's end waits for the network and for the nodes that opened its store,
// with no lock of the list held: the thread that forks meanwhile (os.fork
// holds the interpreter lock, which such an end may wait for) must not wait
// for it. This end waits until the fork has returned. The child, which ends
// none of its parent's nodes, then drops a node of its own at once.
TEST(EveryNodesEnd, AForkWhileANodesEndWaitsReturnsAndTheChildDropsANodeOfItsOwn) {
  testsupport::runAlone([] {
    int node = 0;
    ruvex::detail::enlistNode(&node, [](void*) noexcept {
      endBegun = true;
      awaitWithinPatience([] { return forkReturned.load(); }, "the fork waited for a node's end");
    });
    std::thread end([] { ruvex::endEveryNode(); });
    while (!endBegun.load()) std::this_thread::yield();
    const pid_t child = fork();
    if (child == 0) {
      alarm(10);
      enlistAndDischargeANode();
      std::_Exit(0);
    }
    forkReturned = true;
    end.join();
    ruvex::detail::dischargeNode(&node);
    int status = 0;
    waitpid(child, &status, 0);
    if (*endsProblem.load() != '\0') return std::string(endsProblem.load());
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM)
      return std::string("the child waited for good as it dropped a node of its own");
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? std::string() : std::string("the child failed");
  });
}

// A node that its owner drops on another thread while its end runs is
// dropped once every node is ended: the nodes after it are still ended. This
// end waits until the drop has returned or waits itself.
TEST(EveryNodesEnd, ANodeDroppedWhileItsEndRunsLeavesTheNextNodeToBeEnded) {
  testsupport::runAlone([] {
    static int first = 0, second = 0;
    ruvex::detail::enlistNode(&first, [](void*) noexcept {
      endBegun = true;
      awaitWithinPatience(
          [] {
            return dropBegun.load() && (dropped.load() || testsupport::sleepsInTheKernel(dropper.load()));
          },
          "the drop of the node whose end ran neither returned nor waited");
    });
    ruvex::detail::enlistNode(&second, [](void*) noexcept { secondEnded = true; });
    std::thread end([] { ruvex::endEveryNode(); });
    while (!endBegun.load()) std::this_thread::yield();
    dropper = gettid();
    dropBegun = true;
    ruvex::detail::dischargeNode(&first);
    dropped = true;
    end.join();
    ruvex::detail::dischargeNode(&second);
    if (*endsProblem.load() != '\0') return std::string(endsProblem.load());
    return secondEnded.load() ? std::string() : std::string("the node after the dropped one was never ended");
  });
}

}  // namespace
