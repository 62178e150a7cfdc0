/*
 * Gives bounds-checked access to packet containers, frees them, and moves their packets into
 * shared wrappers.
 */
#include "libcaer/Events.h"

std::int32_t caerEventPacketContainerGetEventPacketsNumber(caerEventPacketContainer container) {
  return container == nullptr ? 0 : static_cast<std::int32_t>(container->packets.size());
}

caerEventPacketHeader caerEventPacketContainerGetEventPacket(caerEventPacketContainer container,
                                                             std::int32_t n) {
  if (container == nullptr || n < 0 || static_cast<std::size_t>(n) >= container->packets.size())
    return nullptr;
  return container->packets[static_cast<std::size_t>(n)];
}

// Deleting null does nothing, so slots that a wrapper has emptied pass through the container's
// free loop without effect.
void caerEventPacketFree(caerEventPacketHeader packet) { delete packet; }

void caerEventPacketContainerFree(caerEventPacketContainer container) {
  if (container == nullptr) return;
  for (auto* packet : container->packets) caerEventPacketFree(packet);
  delete container;
}

namespace libcaer::events {

EventPacketContainer::EventPacketContainer(caerEventPacketContainer container) {
  if (container == nullptr) return;
  packets.reserve(container->packets.size());
  for (auto*& packet : container->packets) {
    // An absent packet keeps its slot as an empty pointer, so indexes match those of the original
    // container.
    packets.push_back(packet == nullptr ? nullptr : std::make_shared<const EventPacket>(packet));
    // Without this, freeing the container would delete a packet the wrapper still holds.
    packet = nullptr;
  }
}

}  // namespace libcaer::events
