#pragma once

// A client node for tests that sends requests by hand and collects what
// arrives without being asked for (content updates, store-closed notices,
// stray answers).

#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <variant>

#include "ruvex/RuvexNode.h"

namespace testsupport {

using Answer = std::variant<ruvex::Bytes, std::string>;  // result bytes or error text

class Inbox {
 public:
  void put(ruvex::messages::Message message) {
    std::lock_guard lock(mutex_);
    items_.push_back(std::move(message));
    changed_.notify_all();
  }

  std::optional<ruvex::messages::Response> take(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, timeout, [&] { return !items_.empty(); })) return std::nullopt;
    auto item = std::move(items_.front());
    items_.pop_front();
    return std::get<ruvex::messages::Response>(std::move(item));
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<ruvex::messages::Message> items_;
};

// What a standing callback saw: the command it was registered for and the
// bytes behind the (empty) UUID.
inline ruvex::messages::ResponseCallback collectInto(Inbox& inbox, ruvex::StoreCommand command) {
  return [&inbox, command](std::stringstream& stream) {
    const std::string rest = stream.str().substr(static_cast<std::size_t>(stream.tellg()));
    inbox.put(ruvex::messages::Response{0, command, ruvex::Bytes(rest.begin(), rest.end())});
  };
}

inline std::future<Answer> sendRequest(ruvex::MessageChannel& channel, ruvex::messages::Header header,
                                       ruvex::Bytes payload) {
  auto done = std::make_shared<std::promise<Answer>>();
  ruvex::messages::Call call;
  call.header = header;
  call.buffer = std::move(payload);
  call.callback = [done](std::stringstream& stream) {
    const std::string rest = stream.str().substr(static_cast<std::size_t>(stream.tellg()));
    done->set_value(ruvex::Bytes(rest.begin(), rest.end()));
  };
  call.onError = [done](const ruvex::messages::Failure& failure) { done->set_value(failure.text); };
  channel.send(std::move(call));
  return done->get_future();
}

inline std::optional<Answer> awaitAnswer(std::future<Answer> future, std::chrono::milliseconds timeout) {
  if (future.wait_for(timeout) != std::future_status::ready) return std::nullopt;
  return future.get();
}

// A new subscriber misses what is published before its connection stands;
// the content request is repeated until one is answered.
inline std::vector<ruvex::ElementDescription> contentOnceConnected(ruvex::MessageChannel& channel,
                                                                   std::uint64_t storeId) {
  return ruvex::awaitStoreContent(channel, storeId, std::chrono::seconds(10));
}

}  // namespace testsupport
