#pragma once

// Forks while another thread of this process is inside the logging library
// (held there through the gate), so that the child has to leave the library
// alone and write its lines itself.

#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "vessa/Logger.h"

namespace testsupport {

// Runs `inChild` in the child under a 10 s alarm, and ends the child with the
// status it returns; answers the child's wait status. The holder leaves the
// library once the fork has returned here.
inline int forkWhileInsideTheLoggingLibrary(const std::function<int()>& inChild) {
  std::mutex handshake;
  std::condition_variable changed;
  bool inside = false, letGo = false;
  std::thread holder([&] {
    vessa::insideLoggingGate([&] {
      std::unique_lock lock(handshake);
      inside = true;
      changed.notify_all();
      changed.wait(lock, [&] { return letGo; });
    });
  });
  {
    std::unique_lock lock(handshake);
    changed.wait(lock, [&] { return inside; });
  }
  const pid_t child = ::fork();
  if (child == 0) {
    ::alarm(10);
    ::_exit(inChild());
  }
  {
    std::lock_guard lock(handshake);
    letGo = true;
  }
  changed.notify_all();
  holder.join();
  int status = 0;
  ::waitpid(child, &status, 0);
  return status;
}

}  // namespace testsupport
