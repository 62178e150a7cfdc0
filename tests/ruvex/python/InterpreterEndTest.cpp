// The interpreter's end, in a program of its own: each case starts and ends
// the interpreter, and ctest runs each case in a process of its own.

#include <gtest/gtest.h>
#include <pybind11/embed.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "ruvex/python/InterpreterLock.h"

namespace {

std::vector<std::string> happened;
bool initializedAtTheEnd = true;

void recordTheEnd() noexcept {
  happened.emplace_back("end");
  initializedAtTheEnd = Py_IsInitialized() != 0;
}

void registerHook(const char* name) {
  pybind11::module_::import("atexit").attr("register")(
      pybind11::cpp_function([name] { happened.emplace_back(name); }));
}

TEST(InterpreterEndTest, TheEndComesAfterEveryExitHookAndNothingIsTakenOnceTheInterpreterHasGone) {
  Py_Initialize();
  registerHook("hook registered before");
  ruvex::python::atInterpreterEnd(&recordTheEnd);
  registerHook("hook registered after");
  Py_Finalize();

  EXPECT_EQ(happened, (std::vector<std::string>{"hook registered after", "hook registered before", "end"}));
  EXPECT_FALSE(initializedAtTheEnd) << "the end came while other threads could still take the lock";
  const ruvex::python::InterpreterHeld held;
  EXPECT_FALSE(static_cast<bool>(held));
  EXPECT_EQ(ruvex::python::releaseInterpreter(), nullptr);
}

// The program's own edits: what it adds or takes away is its business, and
// the end comes once, at the interpreter's end, whatever it did.
TEST(InterpreterEndTest, AnEndThatTheProgramDropsOrRegistersAgainRunsOnceAtTheInterpretersEnd) {
  happened.clear();
  Py_Initialize();
  PyRun_SimpleString("import builtins, sys\nbefore = set(vars(builtins))");
  ruvex::python::atInterpreterEnd(&recordTheEnd);
  ruvex::python::atInterpreterEnd(&recordTheEnd);
  registerHook("hook");
  ASSERT_EQ(PyRun_SimpleString("for name in set(vars(builtins)) - before:\n"
                               "    del vars(builtins)[name]\n"
                               "sys.modules.clear()\n"),
            0);
  EXPECT_EQ(happened, std::vector<std::string>{}) << "the end came when the program dropped it";
  Py_Finalize();

  EXPECT_EQ(happened, (std::vector<std::string>{"hook", "end"}));
}

// ------------------------------------ a thread that asks while it finalizes

// The thread that asks for the lock: its ident as the interpreter names it
// in its thread state, and its task for /proc; both are set before it asks.
std::atomic<unsigned long> askingIdent{0};
std::atomic<long> askingTask{0};
// Set should it come back from asking, which it must not.
std::atomic<bool> askingThreadCameBack{false};
bool letIn = false;

bool hasThreadState(unsigned long ident) {
  for (PyThreadState* state = PyInterpreterState_ThreadHead(PyInterpreterState_Main()); state != nullptr;
       state = PyThreadState_Next(state)) {
    if (state->thread_id == ident) return true;
  }
  return false;
}

// Whether the task waits in pause(), where a thread stays once the
// finalizing interpreter has ended it.
bool staysInPause(long task) {
  std::ifstream syscall("/proc/self/task/" + std::to_string(task) + "/syscall");
  long number = -1;
  return static_cast<bool>(syscall >> number) && number == SYS_pause;
}

// On the finalizing thread, where no other thread may take the lock: it is
// given up until the asking thread has had it, which ends that thread (the
// interpreter ends a thread that takes the lock now, or that comes to ask
// for it), so that the program does not end before it has been ended.
void letTheAskingThreadIn() noexcept {
  PyThreadState* finalizing = PyEval_SaveThread();
  while (!staysInPause(askingTask) && !askingThreadCameBack) std::this_thread::yield();
  PyEval_RestoreThread(finalizing);
  letIn = true;
}

TEST(InterpreterEndTest, AThreadThatAsksForTheLockAsTheInterpreterFinalizesStaysThereAndTheProgramEnds) {
  Py_Initialize();
  ruvex::python::atInterpreterEnd(&letTheAskingThreadIn);
  std::thread asking([] {
    askingIdent = PyThread_get_thread_ident();
    askingTask = ::syscall(SYS_gettid);
    const ruvex::python::InterpreterHeld held;
    askingThreadCameBack = true;
  });
  while (askingIdent == 0) std::this_thread::yield();
  // With a thread state of its own it is past its look at whether the
  // interpreter is there, and waits for the lock this thread holds.
  while (!hasThreadState(askingIdent)) std::this_thread::yield();
  Py_Finalize();
  // It stays where it asked until the process is gone.
  asking.detach();

  EXPECT_TRUE(letIn);
  EXPECT_FALSE(askingThreadCameBack) << "the thread took the lock before the interpreter finalized";
  EXPECT_TRUE(staysInPause(askingTask));
}

}  // namespace
