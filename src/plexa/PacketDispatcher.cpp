/*
 * Routes a received packet to the handler that its module id and format select, and gives packets
 * it cannot route back to the pool. The setters change the table under the exclusive lock, while
 * dispatching goes through a Batch, whose shared lock covers both the table lookup in route() and
 * the handler's run. A setter therefore waits for running handlers to finish.
 */
#include "plexa/PacketDispatcher.h"

#include <mutex>
#include <stdexcept>

#include "plexa/Plexa.h"
#include "vessa/Logger.h"

namespace plexa {

namespace {

const vessa::Logger& logger() {
  static constinit const vessa::Logger category{"plexa::PacketDispatcher"};
  return category;
}

void returnUnhandled(std::unique_ptr<PacketBuffer> buffer) {
  if (buffer) {
    logger().debug("No handler for packet with header 0x%08x; returned to the pool", buffer->header);
  }
  Plexa::putPacketBuffer(std::move(buffer));
}

}  // namespace

const pktfunc PacketDispatcher::defaultPktFunc = returnUnhandled;

void PacketDispatcher::checkModuleId(std::uint8_t moduleId) {
  // The table ends at module 48, and an id from here on would index past it.
  if (moduleId >= MaxModules) {
    throw std::out_of_range("moduleId is out of range.");
  }
}

void PacketDispatcher::checkHandler(const pktfunc& f) {
  // An empty std::function would throw only once a packet arrives for it; refusing it here reports
  // the mistake to the caller that made it.
  if (!f) {
    throw std::invalid_argument("Argument f must be a valid function.");
  }
}

void PacketDispatcher::setDispatchEntryEv32(std::uint8_t moduleId, pktfunc f) {
  checkModuleId(moduleId);
  checkHandler(f);
  std::unique_lock lock(mutex);
  moduleTable[moduleId].ev32 = std::move(f);
}

void PacketDispatcher::setDispatchEntryRaw(std::uint8_t moduleId, pktfunc f) {
  checkModuleId(moduleId);
  checkHandler(f);
  std::unique_lock lock(mutex);
  moduleTable[moduleId].raw = std::move(f);
}

void PacketDispatcher::setBatchEntry(std::uint8_t moduleId, PacketBatchHandler handler) {
  checkModuleId(moduleId);
  std::unique_lock lock(mutex);
  const std::uint64_t bit = std::uint64_t{1} << moduleId;
  // The bit and the handler change under the same lock, so a Batch never copies a mask that
  // disagrees with the table. Module 5 sets or clears 0x20. The mask comes first because the
  // handler can no longer be tested once it has been moved from.
  batchModules = handler ? batchModules | bit : batchModules & ~bit;
  moduleTable[moduleId].batch = std::move(handler);
}

pktfunc PacketDispatcher::getDispatchEntryEv32(std::uint8_t moduleId) const {
  checkModuleId(moduleId);
  std::shared_lock lock(mutex);
  // The caller gets a copy, which stays usable after the lock is released and later changes to the
  // entry.
  return moduleTable[moduleId].ev32;
}

pktfunc PacketDispatcher::getDispatchEntryRaw(std::uint8_t moduleId) const {
  checkModuleId(moduleId);
  std::shared_lock lock(mutex);
  return moduleTable[moduleId].raw;
}

void PacketDispatcher::dispatch(std::unique_ptr<PacketBuffer> buffer) const {
  // The temporary Batch lives until the end of this statement, which keeps the shared lock held
  // while the handler runs.
  Batch(*this).dispatch(std::move(buffer));
}

void PacketDispatcher::route(std::unique_ptr<PacketBuffer> buffer) const {
  const std::uint8_t moduleId = buffer->moduleId();
  // The header's 6-bit field can carry ids up to 63, so ids 49 to 63 have to be caught before the
  // table is indexed.
  if (moduleId >= MaxModules) {
    logger().debug("Packet for unknown module %u dropped", unsigned{moduleId});
    Plexa::putPacketBuffer(std::move(buffer));
    return;
  }
  const auto format = static_cast<PktFmt>(buffer->format());
  if ((format == PktFmt::Raw || format == PktFmt::Ev32) && moduleTable[moduleId].batch) {
    // The view lives as long as the call; the buffer goes back afterwards,
    // also when the handler fails.
    const PacketView view{buffer->header, buffer->payload.data()};
    struct Return {
      std::unique_ptr<PacketBuffer>& buffer;
      ~Return() { Plexa::putPacketBuffer(std::move(buffer)); }
    } giveBack{buffer};
    moduleTable[moduleId].batch(std::span<const PacketView>(&view, 1));
    return;
  }
  // The pairing is crosswise: format 0x4000 runs what setDispatchEntryRaw stored, and format 0
  // what setDispatchEntryEv32 stored. Straightening it would hand both kinds of packet to the
  // wrong handlers.
  switch (format) {
    case PktFmt::Ev32:
      moduleTable[moduleId].raw(std::move(buffer));
      return;
    case PktFmt::Raw:
      moduleTable[moduleId].ev32(std::move(buffer));
      return;
    default:
      logger().debug("Unexpected packet format. Header 0x%08x dropped", buffer->header);
      Plexa::putPacketBuffer(std::move(buffer));
      return;
  }
}

}  // namespace plexa
