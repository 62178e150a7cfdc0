#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "chipkit/DeviceAPIInterface.h"
#include "chipkit/RefusedEvents.h"

namespace testsupport {

// A chip's device as a model sees it, with the failures a real one shows:
// events its encoder refuses (the others of the batch still go out, then
// chipkit::RefusedEvents), a write that fails as a whole, a board that
// takes no write at all, and a board that has gone (every read raises the
// board's error). It tells of its output and of its going, as the boards'
// devices do, so that a model sleeps until then. A family whose model needs
// more of its device gives its own interface as the base.
template <class Input, class Output, class Base = chipkit::DeviceAPIInterface<Input, Output>>
class FakeDevice : public Base {
 public:
  std::vector<Output> read() override {
    std::lock_guard lock(mutex);
    ++reads;
    if (goneError) throw std::runtime_error(*goneError);
    if (flowing) return flowing->output;
    return std::exchange(output, {});
  }

  void write(const std::vector<Input>& events) override {
    std::lock_guard lock(mutex);
    if (writesRefused) throw std::runtime_error(*writesRefused);
    if (events.empty()) return;
    if (std::exchange(failNextWrite, false)) throw std::runtime_error(writeError);
    std::vector<Input> sent;
    for (const Input& event : events) {
      if (!(refused && *refused == event)) sent.push_back(event);
    }
    if (!sent.empty()) writes.push_back(sent);
    if (sent.size() != events.size()) throw chipkit::RefusedEvents("event refused by the encoder");
  }

  bool notifyOnOutput(std::function<void()> notice) override {
    std::lock_guard lock(mutex);
    outputNotice = std::move(notice);
    return true;
  }

  // What the next read returns, once.
  void produce(std::vector<Output> events) {
    std::lock_guard lock(mutex);
    output = std::move(events);
    if (outputNotice) outputNotice();
  }
  // Every read returns these events, as a streaming chip does.
  void produceOnEveryRead(std::vector<Output> events) {
    std::lock_guard lock(mutex);
    flowing = Flow{std::move(events)};
    if (outputNotice) outputNotice();
  }
  void refuse(Input event) {
    std::lock_guard lock(mutex);
    refused = std::move(event);
  }
  void failNextWriteWith(std::string error) {
    std::lock_guard lock(mutex);
    failNextWrite = true;
    writeError = std::move(error);
  }
  // Every write fails, the empty batch too, as on a board that can no longer
  // be written while its reads still answer.
  void refuseEveryWriteWith(std::string error) {
    std::lock_guard lock(mutex);
    writesRefused = std::move(error);
  }
  void goneWith(std::string error) {
    std::lock_guard lock(mutex);
    goneError = std::move(error);
    if (outputNotice) outputNotice();
  }

  // The batches that reached the chip, in order.
  std::vector<std::vector<Input>> written() {
    std::lock_guard lock(mutex);
    return writes;
  }
  std::size_t readCount() {
    std::lock_guard lock(mutex);
    return reads;
  }

 private:
  struct Flow {
    std::vector<Output> output;
  };

  std::mutex mutex;
  std::vector<std::vector<Input>> writes;
  std::vector<Output> output;
  std::optional<Flow> flowing;
  std::optional<Input> refused;
  bool failNextWrite = false;
  std::string writeError;
  std::optional<std::string> goneError;
  std::optional<std::string> writesRefused;
  std::size_t reads = 0;
  std::function<void()> outputNotice;
};

}  // namespace testsupport
