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

}  // namespace
