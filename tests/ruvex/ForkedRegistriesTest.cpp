// A forked child uses the framework's process-wide registries while a thread
// of its parent held their lock at the fork. Each case forks in a process of
// its own (a death test's, started afresh).

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>

#include "ruvex/BoxedPtr.h"
#include "ruvex/RuvexNode.h"
#include "ruvex/remote/RPCFuture.h"
#include "support/ForkWhileHeld.h"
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
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        GetParam().use();
        auto* lock = vessa::ForkSafeMutex::find(GetParam().lock);
        if (lock == nullptr) std::_Exit(2);
        const std::string problem = testsupport::forkWhileHeld(
            {lock->native_handle()},
            [&](const std::function<void()>& holding) {
              std::lock_guard held(*lock);
              holding();
            },
            GetParam().use);
        if (!problem.empty()) std::fprintf(stderr, "%s\n", problem.c_str());
        std::_Exit(problem.empty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Registries, ForkedRegistry,
                         ::testing::Values(Registry{"IssuedBoxes", "issued boxes", &issueAndRevokeABox},
                                           Registry{"LiveNodes", "live nodes", &enlistAndDischargeANode},
                                           Registry{"TimeLimits", "time limits", &setTheTimeLimits}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
