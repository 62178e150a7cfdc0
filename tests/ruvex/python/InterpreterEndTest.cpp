// The interpreter's end, in a program of its own: each case starts and ends
// the interpreter, and ctest runs each case in a process of its own.

#include <gtest/gtest.h>
#include <pybind11/embed.h>
#include <sys/syscall.h>
#include <sys/wait.h>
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

// What a program keeps where the interpreter's end never frees it: copies
// of builtins and sys.modules in a global, in an exec scope and in a daemon
// thread's frame, what it popped from builtins, and the main script's globals,
// which a daemon thread's function holds for good.
constexpr const char* keepingProgram =
    "import builtins, sys, threading, time\n"
    "kept = [dict(vars(builtins)), dict(sys.modules)]\n"
    "kept.append({name: vars(builtins).pop(name) for name in set(vars(builtins)) - before})\n"
    "scope = {'__builtins__': dict(vars(builtins))}\n"
    "exec('import time\\ndef later(started):\\n    started.release()\\n    time.sleep(3600)', scope)\n"
    "started = threading.Semaphore(0)\n"
    "def hold(held):\n"
    "    started.release()\n"
    "    time.sleep(3600)\n"
    "for target, held in ((hold, kept), (scope['later'], started)):\n"
    "    threading.Thread(target=target, args=(held,), daemon=True).start()\n"
    "    started.acquire()\n";

// Freed when the interpreter clears sys.modules, where it is the only entry
// that holds it.
void recordSysModulesCleared(PyObject*) { happened.emplace_back("sys.modules cleared"); }

void addSysModulesWitness() {
  PyObject* witness = PyCapsule_New(&happened, "witness", &recordSysModulesCleared);
  ASSERT_NE(witness, nullptr);
  ASSERT_EQ(PyDict_SetItemString(PySys_GetObject("modules"), "talvo_test_witness", witness), 0);
  Py_DECREF(witness);
}

TEST(InterpreterEndTest, TheEndComesOnceBeforeSysModulesIsClearedWhateverTheProgramKeeps) {
  happened.clear();
  Py_Initialize();
  PyRun_SimpleString("import builtins, sys\nbefore = set(vars(builtins))");
  ruvex::python::atInterpreterEnd(&recordTheEnd);
  registerHook("hook");
  ASSERT_EQ(PyRun_SimpleString(keepingProgram), 0);
  addSysModulesWitness();  // after the copy of sys.modules, which keeps what it holds
  EXPECT_EQ(happened, std::vector<std::string>{}) << "the end came while the program ran";
  Py_Finalize();

  EXPECT_EQ(happened, (std::vector<std::string>{"hook", "end", "sys.modules cleared"}));
  EXPECT_FALSE(initializedAtTheEnd);
}

// A child that Python's fork made goes on with the interpreter: its end is
// its own, at its own interpreter's end. The child's verdict is its status:
// 1 where the end came at the fork, 2 where it came at another moment.
TEST(InterpreterEndTest, AChildThatPythonForkedRunsItsOwnEndAtItsInterpretersEnd) {
  happened.clear();
  Py_Initialize();
  ruvex::python::atInterpreterEnd(&recordTheEnd);
  registerHook("hook");
  addSysModulesWitness();
  ASSERT_EQ(PyRun_SimpleString("import os\nchild = os.fork()"), 0);
  const long child =
      PyLong_AsLong(PyDict_GetItemString(PyModule_GetDict(PyImport_AddModule("__main__")), "child"));
  const std::vector<std::string> ownEnd{"hook", "end", "sys.modules cleared"};
  if (child == 0) {
    if (!happened.empty()) ::_exit(1);
    Py_Finalize();
    ::_exit(happened == ownEnd ? 0 : 2);
  }
  ASSERT_GT(child, 0);
  int status = -1;
  ASSERT_EQ(::waitpid(static_cast<pid_t>(child), &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child's status: " << status;
  Py_Finalize();

  EXPECT_EQ(happened, ownEnd);
}

// The thread state that keeps the end, as only this test reaches it.
PyObject* endKeeper() {
  for (PyThreadState* state = PyInterpreterState_ThreadHead(PyInterpreterState_Main()); state != nullptr;
       state = PyThreadState_Next(state)) {
    if (state->dict != nullptr && PyDict_GetItemString(state->dict, "talvo interpreter end") != nullptr) {
      return state->dict;
    }
  }
  return nullptr;
}

// Should the interpreter's end pass without freeing what keeps the end (here
// the test holds it), the end runs once the interpreter has gone.
TEST(InterpreterEndTest, AnEndThatTheInterpretersEndPassedByRunsOnceItHasGone) {
  happened.clear();
  Py_Initialize();
  ruvex::python::atInterpreterEnd(&recordTheEnd);
  registerHook("hook");
  addSysModulesWitness();
  PyObject* keeper = endKeeper();
  ASSERT_NE(keeper, nullptr);
  Py_INCREF(keeper);  // for good: the interpreter's memory is gone after its end
  Py_Finalize();

  EXPECT_EQ(happened, (std::vector<std::string>{"hook", "sys.modules cleared", "end"}));
  EXPECT_FALSE(initializedAtTheEnd);
}

// ------------------------------------ a thread that asks while it finalizes

// The thread that asks for the lock: its task for /proc, set before it asks.
std::atomic<long> askingTask{0};
// Set once the thread is held inside its ask, and once it may go on.
std::atomic<bool> askingThreadHeld{false};
std::atomic<bool> interpreterFinalizes{false};
// Set should it come back from asking, which it must not.
std::atomic<bool> askingThreadCameBack{false};
bool letIn = false;

// The asking thread is held inside its ask for the lock, past its look at
// whether the interpreter is there, until the interpreter finalizes: the
// first memory it asks of the interpreter's raw allocator there is its thread
// state's. So it asks as the interpreter finalizes, whichever thread the
// scheduler runs first.
thread_local bool asking = false;
PyMemAllocatorEx interpretersAllocator;

void holdTheAskingThread() {
  if (!asking || askingThreadHeld.exchange(true)) return;
  askingThreadHeld.notify_all();
  interpreterFinalizes.wait(false);
}

void* heldMalloc(void*, std::size_t size) {
  holdTheAskingThread();
  return interpretersAllocator.malloc(interpretersAllocator.ctx, size);
}

void* heldCalloc(void*, std::size_t count, std::size_t size) {
  holdTheAskingThread();
  return interpretersAllocator.calloc(interpretersAllocator.ctx, count, size);
}

void* heldRealloc(void*, void* memory, std::size_t size) {
  holdTheAskingThread();
  return interpretersAllocator.realloc(interpretersAllocator.ctx, memory, size);
}

void passedFree(void*, void* memory) { interpretersAllocator.free(interpretersAllocator.ctx, memory); }

// Whether the task waits in pause(), where a thread stays once the
// finalizing interpreter has ended it.
bool staysInPause(long task) {
  std::ifstream syscall("/proc/self/task/" + std::to_string(task) + "/syscall");
  long number = -1;
  return static_cast<bool>(syscall >> number) && number == SYS_pause;
}

// On the finalizing thread, where no other thread may take the lock: the
// asking thread goes on, and the lock is given up until it has asked, which
// ends that thread (the interpreter ends a thread that takes the lock now, or
// that comes to ask for it), so that the program does not end before it has
// been ended.
void letTheAskingThreadIn() noexcept {
  interpreterFinalizes = true;
  interpreterFinalizes.notify_all();
  PyThreadState* finalizing = PyEval_SaveThread();
  while (!staysInPause(askingTask) && !askingThreadCameBack) std::this_thread::yield();
  PyEval_RestoreThread(finalizing);
  letIn = true;
}

TEST(InterpreterEndTest, AThreadThatAsksForTheLockAsTheInterpreterFinalizesStaysThereAndTheProgramEnds) {
  Py_Initialize();
  PyMem_GetAllocator(PYMEM_DOMAIN_RAW, &interpretersAllocator);
  PyMemAllocatorEx holding{nullptr, &heldMalloc, &heldCalloc, &heldRealloc, &passedFree};
  PyMem_SetAllocator(PYMEM_DOMAIN_RAW, &holding);
  ruvex::python::atInterpreterEnd(&letTheAskingThreadIn);
  // An exit hook that runs for a while, during which the interpreter would
  // hand the lock to a thread that waits for it.
  ASSERT_EQ(PyRun_SimpleString("import atexit\natexit.register(lambda: sum(range(3_000_000)))"), 0);
  std::thread asking([] {
    askingTask = ::syscall(SYS_gettid);
    ::asking = true;
    const ruvex::python::InterpreterHeld held;
    askingThreadCameBack = true;
  });
  askingThreadHeld.wait(false);
  Py_Finalize();
  // It stays where it asked until the process is gone.
  asking.detach();
  PyMem_SetAllocator(PYMEM_DOMAIN_RAW, &interpretersAllocator);

  EXPECT_TRUE(letIn);
  EXPECT_FALSE(askingThreadCameBack) << "the thread took the lock before the interpreter finalized";
  EXPECT_TRUE(staysInPause(askingTask));
}

}  // namespace
