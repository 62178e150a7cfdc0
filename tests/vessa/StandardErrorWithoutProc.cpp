// talvo's writer of standard error as it is where /proc cannot be had: every
// line to a pipe or a terminal goes through standard error itself. With the
// tests' hook once poll has found room for a line, which does nothing until a
// case arms it.
#define VESSA_STANDARD_ERROR_REOPEN_PATH "/nonexistent/proc/self/fd/2"
#include "support/StandardErrorAfterPoll.h"
#include "vessa/StandardError.cpp"  // NOLINT(bugprone-suspicious-include)
