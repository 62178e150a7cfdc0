// talvo's writer of standard error as it is where neither /proc nor a write
// that never waits can be had (an older kernel): every line to a pipe or a
// terminal goes through standard error itself, in writes that may wait.
#define VESSA_STANDARD_ERROR_REOPEN_PATH "/nonexistent/proc/self/fd/2"
#define VESSA_STANDARD_ERROR_NOWAIT_WRITES 0
#include "vessa/StandardError.cpp"  // NOLINT(bugprone-suspicious-include)
