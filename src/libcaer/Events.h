#pragma once

// Event packets as the library hands them out: a container of packets, each
// packet of one event type with its timestamp-overflow counter and its events
// (a 32-bit data word and a 32-bit timestamp each). Only what the device
// classes of the system read is here.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// Event types the system reads.
inline constexpr std::int16_t POLARITY_EVENT = 1;
inline constexpr std::int16_t SPIKE_EVENT = 12;

struct caer_event {
  std::uint32_t data = 0;
  std::int32_t timestamp = 0;
};

struct caer_event_packet_header {
  std::int16_t eventType = 0;
  std::int32_t eventTSOverflow = 0;
  std::vector<caer_event> events;
};
using caerEventPacketHeader = caer_event_packet_header*;

// The container owns its packets until a wrapper takes them over.
struct caer_event_packet_container {
  std::vector<caerEventPacketHeader> packets;
};
using caerEventPacketContainer = caer_event_packet_container*;

std::int32_t caerEventPacketContainerGetEventPacketsNumber(caerEventPacketContainer container);
caerEventPacketHeader caerEventPacketContainerGetEventPacket(caerEventPacketContainer container,
                                                             std::int32_t n);
// Frees the container and every packet it still owns.
void caerEventPacketContainerFree(caerEventPacketContainer container);
void caerEventPacketFree(caerEventPacketHeader packet);

namespace libcaer::events {

class EventPacket {
 public:
  explicit EventPacket(caerEventPacketHeader header) : header(header) {}
  ~EventPacket() { caerEventPacketFree(header); }
  EventPacket(const EventPacket&) = delete;
  EventPacket& operator=(const EventPacket&) = delete;

  std::int16_t getEventType() const noexcept { return header->eventType; }
  std::int32_t getEventTSOverflow() const noexcept { return header->eventTSOverflow; }
  std::size_t size() const noexcept { return header->events.size(); }
  const caer_event& operator[](std::size_t i) const { return header->events.at(i); }
  auto begin() const noexcept { return header->events.cbegin(); }
  auto end() const noexcept { return header->events.cend(); }

 private:
  caerEventPacketHeader header;
};

// Takes over the packets of a container; the container record itself stays
// with the caller, who frees it.
class EventPacketContainer {
 public:
  explicit EventPacketContainer(caerEventPacketContainer container);

  std::size_t size() const noexcept { return packets.size(); }
  // An absent packet is an empty pointer.
  std::shared_ptr<const EventPacket> getEventPacket(std::size_t i) const { return packets.at(i); }
  auto begin() const noexcept { return packets.cbegin(); }
  auto end() const noexcept { return packets.cend(); }

 private:
  std::vector<std::shared_ptr<const EventPacket>> packets;
};

}  // namespace libcaer::events
