// talvo's writer of standard error as it is (a descriptor of its own for a
// pipe), with the tests' hooks once poll has found room for a line and once
// a line has opened its own descriptor, before it lists it.
#include "support/StandardErrorAfterOpen.h"
#include "support/StandardErrorAfterPoll.h"
#include "vessa/StandardError.cpp"  // NOLINT(bugprone-suspicious-include)
