/*
 * Builds FPGA blocks, replays them through an in-memory endpoint, and reads words back out of what
 * was written. A test queues blocks up front or with addRead, readPlexaEndpoint hands them out in
 * order, and the test then looks at writes and requestedBlocks. One mutex covers these lists so
 * that another thread can use the endpoint meanwhile, and eventually polls until that thread has
 * caught up.
 */
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "plexa/PlexaEndpoint.h"

namespace plexa::test {

// One 1024-byte block from the FPGA: its credit word and the words placed at
// the given positions (1 to 255); every other word is 0.
inline std::vector<std::uint8_t> block(std::uint32_t credit, const std::map<int, std::uint32_t>& words = {}) {
  std::vector<std::uint8_t> bytes(1024, 0);
  auto put = [&](int index, std::uint32_t word) {
    for (int b = 0; b < 4; ++b) {
      // Words are stored low byte first, so 0x04030201 becomes 01 02 03 04; wordOf undoes exactly
      // this.
      bytes[index * 4 + b] = static_cast<std::uint8_t>(word >> (8 * b));
    }
  };
  put(0, credit);
  for (const auto& [index, word] : words) {
    put(index, word);
  }
  return bytes;
}

inline std::vector<std::uint8_t> concat(std::vector<std::vector<std::uint8_t>> parts) {
  std::vector<std::uint8_t> all;
  for (const auto& part : parts) {
    all.insert(all.end(), part.begin(), part.end());
  }
  return all;
}

inline std::uint32_t wordOf(const std::vector<std::uint8_t>& bytes, std::size_t index) {
  return std::uint32_t{bytes[index * 4]} | std::uint32_t{bytes[index * 4 + 1]} << 8 |
         std::uint32_t{bytes[index * 4 + 2]} << 16 | std::uint32_t{bytes[index * 4 + 3]} << 24;
}

// An endpoint that plays back scripted reads (then returns nothing) and keeps
// every write.
class ScriptedEndpoint : public PlexaEndpoint {
 public:
  explicit ScriptedEndpoint(std::deque<std::vector<std::uint8_t>> reads = {}) : reads(std::move(reads)) {}

  std::vector<std::uint8_t> readPlexaEndpoint(int blocks) override {
    std::lock_guard lock(mutex);
    // Recorded before the empty check, so requests that got nothing are counted too.
    requestedBlocks.push_back(blocks);
    if (reads.empty()) {
      return {};
    }
    auto next = std::move(reads.front());
    reads.pop_front();
    return next;
  }
  void writePlexaEndpoint(const std::vector<std::uint8_t>& bytes) override {
    std::lock_guard lock(mutex);
    writes.push_back(bytes);
  }
  void addRead(std::vector<std::uint8_t> bytes) {
    std::lock_guard lock(mutex);
    reads.push_back(std::move(bytes));
  }

  // The members are public, but a test reading them while another thread uses the endpoint has to
  // take this lock itself.
  std::mutex mutex;
  std::deque<std::vector<std::uint8_t>> reads;
  std::vector<std::vector<std::uint8_t>> writes;
  std::vector<int> requestedBlocks;
};

// Waits (bounded) until `done` holds; returns whether it did.
inline bool eventually(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // The condition runs before the deadline is looked at, so it is tried at least once.
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace plexa::test
