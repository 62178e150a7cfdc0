#include "plexa/ReaderWriterThread.h"

#include <exception>
#include <log4cpp/Category.hh>

namespace plexa {

void ReaderWriterThread::start(std::function<void()> cycle, std::function<void()> wake) {
  if (running) {
    return;
  }
  // A thread that ended on its own after a failure still has to be joined.
  if (thread.joinable()) {
    thread.join();
  }
  {
    std::lock_guard lock(failureMutex);
    failureReason.clear();
  }
  wakeCycle = std::move(wake);
  running = true;
  thread = std::thread([this, cycle = std::move(cycle)] { run(cycle); });
}

void ReaderWriterThread::stop() {
  running = false;
  if (thread.joinable()) {
    if (wakeCycle) wakeCycle();
    thread.join();
  }
}

void ReaderWriterThread::run(const std::function<void()>& cycle) {
  try {
    while (running) {
      cycle();
    }
  } catch (const std::exception& error) {
    log4cpp::Category::getInstance(logCategory).fatal("Reader/writer thread stopped: %s", error.what());
    fail(error.what());
  } catch (...) {
    log4cpp::Category::getInstance(logCategory).fatal("Reader/writer thread stopped by an unknown exception");
    fail("unknown exception");
  }
  running = false;
}

void ReaderWriterThread::fail(std::string reason) {
  std::lock_guard lock(failureMutex);
  failureReason = std::move(reason);
}

std::string ReaderWriterThread::failure() const {
  std::lock_guard lock(failureMutex);
  return failureReason;
}

}  // namespace plexa
