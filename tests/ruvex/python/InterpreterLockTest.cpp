// The guard that gives the interpreter lock up and takes it back, in the test
// binary's embedded interpreter; the main test thread holds the lock.

#include <gtest/gtest.h>
#include <pybind11/eval.h>
#include <pybind11/pybind11.h>

#include <thread>

#include "ruvex/python/InterpreterLock.h"

namespace {

using ruvex::python::InterpreterHeld;
using ruvex::python::InterpreterReleased;
using ruvex::python::releaseInterpreter;
using ruvex::python::restoreInterpreter;

TEST(InterpreterLockTest, AThreadWithoutTheLockGivesUpNothingAndTheHolderKeepsIt) {
  ASSERT_EQ(PyGILState_Check(), 1);
  void* given = &given;
  bool heldThere = true;
  std::thread([&] {
    heldThere = PyGILState_Check() == 1;
    given = releaseInterpreter();
    // Taking back nothing leaves the thread as it was.
    restoreInterpreter(given);
    InterpreterReleased released;
  }).join();
  EXPECT_FALSE(heldThere);
  EXPECT_EQ(given, nullptr);
  EXPECT_EQ(PyGILState_Check(), 1);
  // The lock is still the interpreter's to use here.
  EXPECT_EQ(pybind11::eval("6 * 7").cast<int>(), 42);
}

TEST(InterpreterLockTest, AReleasedLockIsTakenByAnotherThreadAndComesBack) {
  int computed = 0;
  bool heldThere = false;
  {
    InterpreterReleased released;
    EXPECT_EQ(PyGILState_Check(), 0);
    std::thread([&] {
      InterpreterHeld held;
      heldThere = static_cast<bool>(held) && PyGILState_Check() == 1;
      computed = pybind11::eval("6 * 7").cast<int>();
    }).join();
  }
  EXPECT_TRUE(heldThere);
  EXPECT_EQ(computed, 42);
  EXPECT_EQ(PyGILState_Check(), 1);
}

TEST(InterpreterLockTest, TheFreeFunctionsPairUpOnTheHolder) {
  void* state = releaseInterpreter();
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(PyGILState_Check(), 0);
  restoreInterpreter(state);
  EXPECT_EQ(PyGILState_Check(), 1);
}

TEST(InterpreterLockTest, AHolderThatTakesTheLockAgainNests) {
  InterpreterHeld outer;
  {
    InterpreterHeld inner;
    EXPECT_TRUE(static_cast<bool>(inner));
  }
  EXPECT_EQ(PyGILState_Check(), 1);
}

}  // namespace
