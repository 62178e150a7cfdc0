/*
 * Turns bus requests into packets for the FPGA's I2C module and puts them on the outgoing queue.
 * Construction queues the route packet ahead of everything else this object sends. Writes and
 * reads check their arguments, then the link, and only then build the packet, so a refused call
 * queues nothing.
 */
#include "plexa/I2cMaster.h"

#include <stdexcept>
#include <utility>

#include "plexa/ModuleId.h"
#include "plexa/PacketBuilder.h"

namespace plexa::modules::i2c {

// The queue is kept by address and must outlive this object.
I2cMaster::I2cMaster(std::uint32_t moduleId, PacketQueue& outgoingQueue, std::function<void()> linkCheck)
    : moduleId(checkedModuleId(moduleId)), outgoingQueue(&outgoingQueue), linkCheck(std::move(linkCheck)) {
  writeRoute();
}

void I2cMaster::writeRoute() {
  PacketBuilder(moduleId, HdrExtFmt::Plain, PktFmt::Route).u16(64).sendTo(*outgoingQueue);
}

void I2cMaster::checkLink() const {
  // Calling an empty std::function throws std::bad_function_call, so an omitted check has to be
  // skipped here.
  if (linkCheck) linkCheck();
}

void I2cMaster::writeConfig(std::uint16_t first, std::uint16_t second) {
  checkLink();
  PacketBuilder(moduleId, HdrExtFmt::Plain, PktFmt::Config).pair(first, second).sendTo(*outgoingQueue);
}

void I2cMaster::write(int address, const std::vector<std::uint8_t>& data) {
  if (data.size() > MaxWriteBytes) {
    throw std::length_error("Attempt to exceed max size of Plexa packet.");
  }
  checkLink();
  PacketBuilder packet(moduleId, HdrExtFmt::Link, PktFmt::Ev32);
  packet.u32(static_cast<std::uint32_t>(address));
  for (std::uint8_t byte : data) {
    packet.u8(byte);
  }
  packet.sendTo(*outgoingQueue);
}

void I2cMaster::issueRead(int address, int count, int tag) {
  // The byte count has a 16-bit field; a wider value would ask the chip for
  // something else than the caller meant.
  if (count < 0 || count > 0xFFFF) {
    throw std::invalid_argument("I2C read byte count must be 0 to 65535.");
  }
  checkLink();
  PacketBuilder(moduleId, HdrExtFmt::Plain, PktFmt::Ev32)
      .u16(0)
      .u32(static_cast<std::uint32_t>(address))
      .u16(static_cast<std::uint16_t>(count))
      .u32(static_cast<std::uint32_t>(tag))
      .sendTo(*outgoingQueue);
}

}  // namespace plexa::modules::i2c
