// Requests that nobody answers, under time limits of a few milliseconds and
// from many threads at once: the dispatcher forgets each request at the very
// moment its requester stops waiting, and whichever of the two comes first,
// the requester sees its time-out text and nothing else.

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "ruvex/RuvexNode.h"
#include "ruvex/remote/Class.h"
#include "support/Endpoints.h"
#include "support/ServedTypes.h"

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

}  // namespace
