#include "plexa/ReaderWriterThread.h"

#include <log4cpp/Category.hh>

#include <exception>

namespace plexa {

void ReaderWriterThread::start(std::function<void()> cycle) {
  if (running) {
    return;
  }
  // A thread that ended on its own after a failure still has to be joined.
  if (thread.joinable()) {
    thread.join();
  }
  running = true;
  thread = std::thread([this, cycle = std::move(cycle)] { run(cycle); });
}

void ReaderWriterThread::stop() {
  running = false;
  if (thread.joinable()) {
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
  } catch (...) {
    log4cpp::Category::getInstance(logCategory).fatal("Reader/writer thread stopped by an unknown exception");
  }
  running = false;
}

}  // namespace plexa
