#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>

#include "plexa/PacketBuffer.h"
#include "plexa/PacketHandler.h"
#include "plexa/PacketView.h"

namespace plexa {

// Routes every received packet by module id to a handler. Handlers run on the
// reader/writer thread under the shared lock and must not change this dispatcher.
class PacketDispatcher {
 public:
  static constexpr std::uint8_t MaxModules = 49;

  // Logs the packet and returns it to the pool.
  static const pktfunc defaultPktFunc;

  struct ModuleTableEntry {
    pktfunc ev32 = defaultPktFunc;
    pktfunc raw = defaultPktFunc;
    PacketBatchHandler batch;
  };

  // The entries are used crosswise by dispatch: the handler set as "Raw"
  // receives the module's 32-bit-event packets and the one set as "Ev32" its raw
  // packets. Boards and firmware rely on this pairing.
  void setDispatchEntryEv32(std::uint8_t moduleId, pktfunc f);
  void setDispatchEntryRaw(std::uint8_t moduleId, pktfunc f);
  pktfunc getDispatchEntryEv32(std::uint8_t moduleId) const;
  pktfunc getDispatchEntryRaw(std::uint8_t moduleId) const;

  // A module with a batch handler gets its 32-bit-event and raw packets as
  // views instead of through its per-packet handlers: a reader/writer hands
  // over all of one read's packets in one call, without copying them into
  // pool buffers. For a module whose packets are kept beyond the call, the
  // per-packet handlers remain the way. An empty handler removes it.
  void setBatchEntry(std::uint8_t moduleId, PacketBatchHandler handler);

  // Hands the packet to its handler; a packet that cannot be routed (module id
  // 49 or more, route or configuration format) is logged and returned to the pool.
  void dispatch(std::unique_ptr<PacketBuffer> buffer) const;

  // Dispatches any number of packets under one shared lock, held for the
  // batch's lifetime: a reader/writer locks once per read instead of once per
  // packet. Handler changes wait until the batch ends.
  class Batch {
   public:
    explicit Batch(const PacketDispatcher& dispatcher)
        : dispatcher(dispatcher), lock(dispatcher.mutex), batchModules(dispatcher.batchModules) {}
    void dispatch(std::unique_ptr<PacketBuffer> buffer) const { dispatcher.route(std::move(buffer)); }

    // Whether the packet with this header goes to a batch handler: a raw or
    // 32-bit-event packet of a module that has one.
    bool takesView(std::uint32_t header) const { return takesView(header, batchModules); }
    static bool takesView(std::uint32_t header, std::uint64_t batchModules) {
      return (header & 0x8000) == 0 && ((batchModules >> ((header >> 8) & 0x3F)) & 1) != 0;
    }
    // Bit m set: module m has a batch handler.
    std::uint64_t viewModules() const { return batchModules; }
    // Hands views that takesView accepted to their module's batch handler.
    void deliver(std::uint8_t moduleId, std::span<const PacketView> views) const {
      dispatcher.moduleTable[moduleId].batch(views);
    }

   private:
    const PacketDispatcher& dispatcher;
    std::shared_lock<std::shared_mutex> lock;
    std::uint64_t batchModules;
  };

 private:
  static void checkModuleId(std::uint8_t moduleId);
  static void checkHandler(const pktfunc& f);
  // dispatch() without the lock, which the caller holds.
  void route(std::unique_ptr<PacketBuffer> buffer) const;

  mutable std::shared_mutex mutex;
  std::array<ModuleTableEntry, MaxModules> moduleTable;
  // Bit m set: module m has a batch handler.
  std::uint64_t batchModules = 0;
};

}  // namespace plexa
