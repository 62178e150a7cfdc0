#pragma once

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "sim/SimForkSafe.h"

// Counts that a simulated board writes out when the process exits: after the
// interpreter has finalized and its nodes have ended, so that a count holds
// everything they carried out, by whatever path the program ended.
//
// A report belongs to the process that asked for it. A forked child inherits
// its parent's list and the handler that writes it, but writes none of the
// parent's reports: the parent writes them at its own exit, and the child
// would overwrite them with what it saw of the parent's boards. It writes
// the reports that it asks for itself.
namespace sim {

namespace detail {

struct ExitReports {
  struct Report {
    pid_t process;
    std::function<long()> count;
    std::string path;
  };

  ForkSafeMutex mutex;
  std::vector<Report> reports;

  static void writeAll();
};

// Never destroyed: it is read at exit, after static objects may have gone.
// Made as the library loads, so that no thread of the process is the first
// to reach it.
inline ExitReports* const exitReports = new ExitReports;

// The files are written outside the lock, which a fork waits for.
inline void ExitReports::writeAll() {
  const pid_t self = getpid();
  std::vector<Report> own;
  {
    std::lock_guard lock(exitReports->mutex);
    for (const auto& report : exitReports->reports) {
      if (report.process == self) own.push_back(report);
    }
  }
  for (const auto& report : own) std::ofstream(report.path) << report.count() << "\n";
}

}  // namespace detail

// Writes what `count` gives at the process's exit, as one decimal line, to
// `path`. The count should hold what it reads (a board's shared pointer), as
// the bus may be gone by then.
inline void reportAtExit(std::function<long()> count, std::string path) {
  auto& all = *detail::exitReports;
  std::lock_guard lock(all.mutex);
  if (all.reports.empty()) std::atexit(detail::ExitReports::writeAll);
  all.reports.push_back({getpid(), std::move(count), std::move(path)});
}

}  // namespace sim
