#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

namespace sim {

// What a simulated device was sent, for tests to read: the latest Capacity
// entries, oldest first, and a count of every entry since the last clear. A
// hub that streams through a simulated board for hours keeps a flat memory,
// while a test, which sends far fewer than Capacity entries, still reads
// every one of them.
template <class T, std::size_t Capacity>
class SimLog {
 public:
  static constexpr std::size_t capacity = Capacity;

  void push(T entry) {
    if (entries.size() == Capacity) entries.pop_front();
    entries.push_back(std::move(entry));
    ++total;
  }

  template <class Iterator>
  void append(Iterator first, Iterator last) {
    for (; first != last; ++first) push(*first);
  }

  // The entries kept, oldest first.
  std::vector<T> latest() const { return {entries.begin(), entries.end()}; }
  // Every entry pushed since construction or the last clear, kept or not.
  std::uint64_t count() const { return total; }

  void clear() {
    entries.clear();
    total = 0;
  }

 private:
  std::deque<T> entries;
  std::uint64_t total = 0;
};

}  // namespace sim
