// talvo's writer of standard error as it is (a descriptor of its own for a
// pipe), with the tests' hook once poll has found room for a line.
#include "support/StandardErrorAfterPoll.h"
#include "vessa/StandardError.cpp"  // NOLINT(bugprone-suspicious-include)
