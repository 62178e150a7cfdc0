// Requests that nobody answers, under time limits of a few milliseconds and
// from many threads at once: the dispatcher forgets each request at the very
// moment its requester stops waiting, and whichever of the two comes first,
// the requester sees its time-out text and nothing else. A user's interrupt
// ends any of these waits long before its time limit.

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ruvex/RuvexNode.h"
#include "ruvex/remote/Class.h"
#include "support/Endpoints.h"
#include "support/ServedTypes.h"
#include "vessa/Interruption.h"

using namespace ruvex;
using namespace std::chrono_literals;

namespace {

struct ShortLimits {
  TimeLimits saved = timeLimits();
  explicit ShortLimits(const TimeLimits& limits) { setTimeLimits(limits); }
  ~ShortLimits() { setTimeLimits(saved); }
};

// Every failure text seen, with its count.
class Outcomes {
 public:
  template <class Request>
  void record(Request&& request) {
    std::string text;
    try {
      request();
      text = "answered";
    } catch (const std::exception& error) {
      text = error.what();
    }
    std::lock_guard lock(mutex_);
    ++counts_[text];
  }
  std::map<std::string, int> counts() const {
    std::lock_guard lock(mutex_);
    return counts_;
  }

 private:
  mutable std::mutex mutex_;
  std::map<std::string, int> counts_;
};

TEST(Timeouts, EveryShortTimeOutRaisesItsOwnTextUnderLoad) {
  // A hub forwards requests for node 99 through its publisher, where nobody
  // subscribes: none is ever answered, and no send ever blocks.
  HubNode hub(testsupport::freeEndpoint(), testsupport::freeEndpoint(), 1);
  const ShortLimits limits({1ms, 2ms, 3ms});
  const remote::Class<testtypes::Counter> nowhere(hub.channel, {99, 0});
  const auto& isEmpty = nowhere.memberFunctions.at("isEmpty");
  const remote::Class<testtypes::Settings> nowhereToo(hub.channel, {99, 1});
  const auto& gain = nowhereToo.members.at("gain");

  constexpr int threads = 16;
  constexpr int rounds = 150;
  Outcomes outcomes;
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&] {
      for (int round = 0; round < rounds; ++round) {
        outcomes.record([&] { isEmpty.invoke<bool>(); });
        outcomes.record([&] { gain.get<std::int32_t>(); });
        outcomes.record([&] { awaitStoreContent(hub.channel, 99, timeLimits().contentRequest); });
      }
    });
  }
  for (auto& worker : workers) worker.join();

  EXPECT_EQ(outcomes.counts(), (std::map<std::string, int>{
                                   {"RPC timeout!", 2 * threads * rounds},
                                   {"Store with ID: 99 timed out on content request", threads * rounds},
                               }));
}

// Interruption hooks whose check throws once `raise` is set, as the Python
// layer's throws KeyboardInterrupt once the user pressed Ctrl-C.
struct InterruptAfterRaise {
  static inline std::atomic<bool> raise{false};
  static inline std::atomic<int> checks{0};
  static void check() {
    ++checks;
    if (raise.load()) throw std::runtime_error("interrupted");
  }
  InterruptAfterRaise() {
    raise = false;
    checks = 0;
    vessa::installInterruptionHooks({nullptr, nullptr, &check});
  }
  ~InterruptAfterRaise() { vessa::installInterruptionHooks({}); }
};

using Request = void (*)(HubNode&);

class InterruptedWaits : public ::testing::TestWithParam<Request> {};

TEST_P(InterruptedWaits, AnInterruptEndsAWaitThatWouldLastItsFullTimeLimit) {
  HubNode hub(testsupport::freeEndpoint(), testsupport::freeEndpoint(), 1);
  const ShortLimits limits({std::chrono::minutes(60), std::chrono::minutes(60), std::chrono::minutes(60)});
  const InterruptAfterRaise hooks;
  std::thread user([] {
    while (InterruptAfterRaise::checks.load() < 3) std::this_thread::sleep_for(1ms);
    InterruptAfterRaise::raise = true;
  });
  std::string outcome = "answered";
  try {
    GetParam()(hub);
  } catch (const std::runtime_error& error) {
    outcome = error.what();
  }
  user.join();
  EXPECT_EQ(outcome, "interrupted");
}

INSTANTIATE_TEST_SUITE_P(EveryRemoteWait, InterruptedWaits,
                         ::testing::Values(
                             +[](HubNode& hub) {
                               const remote::Class<testtypes::Counter> nowhere(hub.channel, {99, 0});
                               nowhere.memberFunctions.at("isEmpty").invoke<bool>();
                             },
                             +[](HubNode& hub) {
                               const remote::Class<testtypes::Settings> nowhere(hub.channel, {99, 1});
                               nowhere.members.at("gain").get<std::int32_t>();
                             },
                             +[](HubNode& hub) {
                               awaitStoreContent(hub.channel, 99, timeLimits().contentRequest);
                             }));

}  // namespace
