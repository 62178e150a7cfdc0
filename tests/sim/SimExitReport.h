#pragma once

#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

// Counts that a simulated board writes out when the process exits: after the
// interpreter has finalized and its nodes have ended, so that a count holds
// everything they carried out, by whatever path the program ended.
namespace sim {

namespace detail {

struct ExitReports {
  std::mutex mutex;
  std::vector<std::pair<std::function<long()>, std::string>> reports;

  static void writeAll() {
    auto& all = instance();
    std::lock_guard lock(all.mutex);
    for (const auto& [count, path] : all.reports) std::ofstream(path) << count() << "\n";
  }

  // Never destroyed: it is read at exit, after static objects may have gone.
  static ExitReports& instance() {
    static auto* const reports = new ExitReports;
    return *reports;
  }
};

}  // namespace detail

// Writes what `count` gives at the process's exit, as one decimal line, to
// `path`. The count should hold what it reads (a board's shared pointer), as
// the bus may be gone by then.
inline void reportAtExit(std::function<long()> count, std::string path) {
  auto& all = detail::ExitReports::instance();
  std::lock_guard lock(all.mutex);
  if (all.reports.empty()) std::atexit(detail::ExitReports::writeAll);
  all.reports.emplace_back(std::move(count), std::move(path));
}

}  // namespace sim
