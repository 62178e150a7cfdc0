// A backend made in Python takes the interpreter lock as it goes. The install
// that replaces or removes it lets it go outside the lock of the installed
// backend, so that a thread which holds the interpreter lock meanwhile and
// asks for the installed backend gets its answer, and the old backend then
// goes once that thread lets the interpreter lock go. Each case starts an
// interpreter, so it runs in a process of its own.

#include <Python.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "libcaer/Backend.h"
#include "support/RunAlone.h"

namespace {

using namespace std::chrono_literals;
namespace backend = libcaer::backend;

// The hand-shakes between the test, the thread that asks and the backend that
// goes.
std::mutex handshakeMutex;
std::condition_variable handshake;
bool askerHoldsTheLock = false;
bool oldBackendGoing = false;
bool askerAnswered = false;
bool installReturned = false;

void note(bool& flag) {
  std::lock_guard lock(handshakeMutex);
  flag = true;
  handshake.notify_all();
}

class NoDevices : public backend::Backend {
 public:
  std::vector<backend::DiscoveryResult> discover(std::int16_t) override { return {}; }
  std::unique_ptr<backend::Device> open(std::uint16_t, std::uint16_t, std::uint8_t, std::uint8_t,
                                        const std::string&) override {
    return nullptr;
  }
};

// As a backend whose Python object goes with it: its destructor takes the
// interpreter lock.
class InterpreterBound : public NoDevices {
 public:
  ~InterpreterBound() override {
    note(oldBackendGoing);
    const PyGILState_STATE state = PyGILState_Ensure();
    PyGILState_Release(state);
  }
};

struct InstallCase {
  const char* name;
  bool replaced;  // by another backend, or removed
};

void PrintTo(const InstallCase& install, std::ostream* out) { *out << install.name; }

class BackendInstall : public ::testing::TestWithParam<InstallCase> {};

TEST_P(BackendInstall, LetsTheOldBackendGoOutsideItsLockSoThatAThreadHoldingTheInterpreterLockIsAnswered) {
  const InstallCase install = GetParam();
  testsupport::runAlone([install] {
    Py_InitializeEx(0);
    PyThreadState* const mainThread = PyEval_SaveThread();
    backend::install(std::make_shared<InterpreterBound>());
    const auto next = install.replaced ? std::make_shared<NoDevices>() : nullptr;

    std::shared_ptr<backend::Backend> answer;
    std::thread asker([&] {
      const PyGILState_STATE state = PyGILState_Ensure();
      note(askerHoldsTheLock);
      {
        std::unique_lock lock(handshakeMutex);
        handshake.wait(lock, [] { return oldBackendGoing; });
      }
      // With the interpreter lock, while the old backend waits for it.
      answer = backend::installed();
      note(askerAnswered);
      PyGILState_Release(state);
    });
    {
      std::unique_lock lock(handshakeMutex);
      handshake.wait(lock, [] { return askerHoldsTheLock; });
    }
    std::thread installer([&] {
      backend::install(next);
      note(installReturned);
    });

    // The one bounded wait: the threads wait for each other for good when the
    // old backend goes under the install's lock.
    std::unique_lock lock(handshakeMutex);
    if (!handshake.wait_for(lock, 20s, [] { return askerAnswered && installReturned; })) {
      std::fprintf(stderr, "%s\n",
                   askerAnswered
                       ? "the install did not return"
                       : "the thread that held the interpreter lock waited for the installed backend, "
                         "while the old one went under the install's lock and waited for the "
                         "interpreter lock");
      std::_Exit(1);
    }
    lock.unlock();
    asker.join();
    installer.join();
    PyEval_RestoreThread(mainThread);
    if (answer != next)
      return std::string("the thread was answered with another backend than the one installed");
    return backend::installed() == next ? std::string() : std::string("another backend is installed");
  });
}

INSTANTIATE_TEST_SUITE_P(ReplacedOrRemoved, BackendInstall,
                         ::testing::Values(InstallCase{"ReplacedByAnother", true},
                                           InstallCase{"Removed", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
