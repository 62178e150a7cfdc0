// talvo's writer of standard error as it is where /proc cannot be had: every
// line to a pipe or a terminal goes through standard error itself.
#define VESSA_STANDARD_ERROR_REOPEN_PATH "/nonexistent/proc/self/fd/2"
#include "vessa/StandardError.cpp"  // NOLINT(bugprone-suspicious-include)
