/*
 * Subscribers store the values they are called with and the tests compare them straight after
 * emit, so the calls must have finished when emit returns.
 */
#include <gtest/gtest.h>

#include <vector>

#include "vessa/Signal.h"

namespace {

struct Recorder {
  void record(int value) { values.push_back(value); }
  std::vector<int> values;
};

TEST(Signal, CallsSubscribersInConnectionOrderEachWithTheArguments) {
  vessa::Signal<int> signal;
  std::vector<int> calls;
  Recorder recorder;
  signal.connect([&](int value) { calls.push_back(value); });
  signal.connect(recorder, &Recorder::record);
  // Stores 3 as 30, so that calls in the reverse order would show as {30, 3}.
  signal.connect([&](int value) { calls.push_back(value * 10); });
  signal.emit(3);
  EXPECT_EQ(calls, (std::vector<int>{3, 30}));
  EXPECT_EQ(recorder.values, std::vector<int>{3});
}

TEST(Signal, ASubscriberConnectedLaterIsCalledFromTheNextEmitOn) {
  vessa::Signal<int> signal;
  std::vector<int> calls;
  // Nobody is connected yet: a signal that replayed this 1 later would give {1, 2}.
  signal.emit(1);
  signal.connect([&](int value) { calls.push_back(value); });
  signal.emit(2);
  EXPECT_EQ(calls, std::vector<int>{2});
}

}  // namespace
