#include "ruvex/python/InterpreterThread.h"

#include <cxxabi.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "ruvex/python/InterpreterLock.h"
#include "vessa/Logger.h"

namespace py = pybind11;

namespace ruvex::python {

namespace {

const vessa::Logger& log() {
  static constinit const vessa::Logger category{"ruvex::python::InterpreterThread"};
  return category;
}

}  // namespace

struct InterpreterThread::Queue {
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<Task> tasks;
  bool stopping = false;
  std::thread::id runner;

  // With the interpreter lock held. False once stopping.
  bool runQueued() {
    std::deque<Task> taken;
    {
      std::lock_guard lock(mutex);
      if (stopping) return false;
      taken.swap(tasks);
    }
    for (auto& task : taken) {
      try {
        task();
      } catch (const std::exception& error) {
        log().error(std::string("a task failed: ") + error.what());
      }
    }
    return true;
  }

  // The thread's body, entered from Python with the interpreter lock held.
  void serve() {
    {
      std::lock_guard lock(mutex);
      runner = std::this_thread::get_id();
    }
    try {
      for (;;) {
        {
          // Once the interpreter finalizes, the thread stays here.
          InterpreterReleased released;
          std::unique_lock lock(mutex);
          changed.wait(lock, [&] { return stopping || !tasks.empty(); });
        }
        if (!runQueued()) return;
      }
    } catch (abi::__forced_unwind&) {
      throw;
    } catch (...) {
      log().fatal("the thread ends after an unknown failure");
    }
  }
};

InterpreterThread::InterpreterThread(const std::string& name) : queue_(std::make_shared<Queue>()) {
  using namespace pybind11::literals;
  py::cpp_function body([queue = queue_] { queue->serve(); });
  // A daemon: the interpreter's exit does not wait for it; the owner stops it
  // before then.
  thread_ =
      py::module_::import("threading").attr("Thread")("target"_a = body, "name"_a = name, "daemon"_a = true);
  thread_.attr("start")();
}

InterpreterThread::~InterpreterThread() { stop(); }

InterpreterThread::Poster InterpreterThread::poster() const {
  return [queue = queue_](Task task) {
    {
      std::lock_guard lock(queue->mutex);
      if (queue->stopping) return;
      queue->tasks.push_back(std::move(task));
    }
    queue->changed.notify_one();
  };
}

void InterpreterThread::runPending() { queue_->runQueued(); }

void InterpreterThread::stop() noexcept {
  std::deque<Task> dropped;
  bool onRunner = false;
  {
    std::lock_guard lock(queue_->mutex);
    queue_->stopping = true;
    dropped.swap(queue_->tasks);
    onRunner = queue_->runner == std::this_thread::get_id();
  }
  queue_->changed.notify_all();
  if (!thread_) return;
  // On the thread itself the join would wait for its own end, and once the
  // interpreter has finalized the thread never ends (it stays where it asks
  // for the lock): its handle is then left alone, as letting it go needs the
  // lock.
  if (onRunner) {
    thread_.release();
    return;
  }
  // Python's join gives the lock up while it waits.
  InterpreterHeld held;
  if (!held) {
    thread_.release();
    return;
  }
  try {
    thread_.attr("join")();
  } catch (abi::__forced_unwind&) {
    // The interpreter began to finalize while the join waited, and ended
    // this thread as the join took the lock back.
    stayOutOfFinalizingInterpreter();
  } catch (const std::exception& error) {
    log().error(std::string("the thread could not be joined: ") + error.what());
  }
  thread_ = py::object();
}

}  // namespace ruvex::python
