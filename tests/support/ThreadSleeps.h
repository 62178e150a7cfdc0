#pragma once

#include <sys/types.h>

#include <fstream>
#include <string>

namespace testsupport {

// Whether the thread `thread` of this process sleeps in the kernel, as one
// that waits for a lock that another thread holds does.
inline bool sleepsInTheKernel(pid_t thread) {
  std::ifstream file("/proc/self/task/" + std::to_string(thread) + "/stat");
  std::string fields;
  std::getline(file, fields);
  // The state follows the name, which is in parentheses.
  const auto nameEnd = fields.rfind(')');
  return nameEnd != std::string::npos && nameEnd + 2 < fields.size() && fields[nameEnd + 2] == 'S';
}

}  // namespace testsupport
