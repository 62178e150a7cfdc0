#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace plexa {

// A received packet where it lies: its header word and its payload bytes
// (padded to whole words), in memory that the reader/writer owns and that is
// valid only while the handler that is given the view runs.
struct PacketView {
  std::uint32_t header = 0;
  const std::uint8_t* payload = nullptr;

  std::uint8_t moduleId() const { return (header >> 8) & 0x3F; }
  std::uint32_t format() const { return header & 0xC000; }
  // Payload bytes, as the header gives them.
  std::size_t size() const { return (header & 0xFF) + 1; }
};

// Takes the packets of one module from one read, in their order.
using PacketBatchHandler = std::function<void(std::span<const PacketView>)>;

// Gathers a read's views, so that each module's handler is called once per
// read. Its memory is kept from read to read.
class PacketViewCollector {
 public:
  // Room for the packets of `blocks` blocks (a block completes at most
  // `perBlock`); what was gathered and not delivered is forgotten. The
  // parser writes the views from the returned position on and hands the end
  // and the modules it saw to finish(): counting in locals keeps the
  // per-packet loop in registers.
  PacketView* start(std::size_t blocks, std::size_t perBlock) {
    const std::size_t most = blocks * perBlock;
    if (views.size() < most) views.resize(most);
    count = 0;
    modules = 0;
    return views.data();
  }
  // `end` is one past the last view written; bit m of `seenModules` is set
  // when module m has views.
  void finish(const PacketView* end, std::uint64_t seenModules) {
    count = static_cast<std::size_t>(end - views.data());
    modules = seenModules;
  }

  // Calls deliver(moduleId, views) for every module that got packets, in the
  // order of module ids, and forgets them.
  template <class Deliver>
  void deliver(Deliver&& deliverOne) {
    const std::uint64_t pending = modules;
    const std::span<const PacketView> all(views.data(), count);
    count = 0;
    modules = 0;
    if (pending == 0) return;
    if ((pending & (pending - 1)) == 0) {
      // The usual read: packets of a single module, delivered where they are.
      deliverOne(all.front().moduleId(), all);
      return;
    }
    for (std::uint8_t moduleId = 0; moduleId < 64; ++moduleId) {
      if (((pending >> moduleId) & 1) == 0) continue;
      ofOneModule.clear();
      for (const auto& view : all) {
        if (view.moduleId() == moduleId) ofOneModule.push_back(view);
      }
      deliverOne(moduleId, std::span<const PacketView>(ofOneModule));
    }
  }

 private:
  std::vector<PacketView> views;
  std::size_t count = 0;
  std::uint64_t modules = 0;  // bit m set: module m has views
  std::vector<PacketView> ofOneModule;
};

}  // namespace plexa
