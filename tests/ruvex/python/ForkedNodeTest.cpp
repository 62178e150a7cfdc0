// A forked child asks for the process's interpreter node while a thread of
// its parent held the node's lock at the fork. The case forks in a process of
// its own (a death test's, started afresh); the look-up needs no interpreter.

#include <gtest/gtest.h>

#include "ruvex/python/PythonNode.h"
#include "support/ForkWhileHeld.h"
#include "support/RunAlone.h"

namespace {

void lookUpTheNode() { ruvex::python::PythonNodeSingleton::current(); }

TEST(ForkedNode, AChildLooksUpTheInterpreterNodeWhileAThreadOfItsParentHeldItsLock) {
  testsupport::runAlone([] { return testsupport::forkWhileEnrolledLockHeld("python node", &lookUpTheNode); });
}

}  // namespace
