/*
 * Plays the device side of the protocol: each onPacket decodes one host packet by its format,
 * extension and payload length and turns it into counters and register or output state that tests
 * read directly. Packets a module does not recognise are dropped without a reply. The ADC and I2C
 * modules also answer, building a packet with the little-endian put helpers and handing it to the
 * SimFpga.
 */
#include "sim/SimModules.h"

namespace sim {

std::uint16_t le16(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  // A field that runs past the end makes at() throw std::out_of_range, so the modules check the
  // payload length before they decode.
  return static_cast<std::uint16_t>(bytes.at(at) | bytes.at(at + 1) << 8);
}

std::uint32_t le32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  return std::uint32_t{le16(bytes, at)} | std::uint32_t{le16(bytes, at + 2)} << 16;
}

void putLe16(std::vector<std::uint8_t>& bytes, std::uint16_t value) {
  bytes.push_back(value & 0xFF);
  bytes.push_back(value >> 8);
}

void putLe32(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
  putLe16(bytes, value & 0xFFFF);
  putLe16(bytes, value >> 16);
}

void StopWatchModule::onPacket(const SimPacket& packet, SimFpga& fpga) {
  if (packet.format != Config) {
    return;
  }
  for (std::size_t at = 0; at + 4 <= packet.payload.size(); at += 4) {
    const std::uint16_t reg = le16(packet.payload, at);
    const std::uint16_t value = le16(packet.payload, at + 2);
    // Any write to register 3 counts as a reset, whatever its value; the other registers keep
    // theirs.
    if (reg == 3) {
      ++resets;
    }
    registers[reg] = value;
  }
}

std::uint32_t StopWatchModule::periodTicks() const {
  const std::uint32_t low = registers.count(0) ? registers.at(0) : 0;
  const std::uint32_t high = registers.count(1) ? registers.at(1) : 0;
  // With 0x4240 in register 0 and 0x000F in register 1 this gives 0x000F4240, 1000000 ticks. A
  // half not yet written counts as 0.
  return low | high << 16;
}

void AdcModule::onPacket(const SimPacket& packet, SimFpga& fpga) {
  if (packet.format == Config) {
    for (std::size_t at = 0; at + 4 <= packet.payload.size(); at += 4) {
      const std::uint16_t value = le16(packet.payload, at);
      switch (le16(packet.payload, at + 2)) {
        case 0x0000: timingWord = value; break;
        case 0x2000: running = value != 0; break;
        case 0x2001: divider = value; break;
        default: break;
      }
    }
  } else if (packet.format == Ev32 && packet.extension == 0 && packet.payload.size() == 2) {
    const std::uint16_t action = le16(packet.payload, 0);
    if (action == 0x1000) {
      ++resets;
      sampleNumber = 0;
    } else if (action == 0x2000) {
      SimPacket sample{packet.moduleId, Ev32, 7, {}};
      // The first sample after a reset carries number 0. Eight 2-byte inputs follow, which makes
      // the payload 20 bytes.
      putLe32(sample.payload, sampleNumber++);
      for (std::uint16_t input : inputs) {
        putLe16(sample.payload, input);
      }
      fpga.sendToHostLocked(sample);
    }
  }
}

void DacModule::onPacket(const SimPacket& packet, SimFpga& fpga) {
  if (packet.format != Ev32) {
    return;
  }
  if (packet.extension == 0 && packet.payload.size() == 2 && le16(packet.payload, 0) == 0x1000) {
    ++resets;
    outputs.fill(0);
    return;
  }
  if (packet.extension != 3) {
    return;
  }
  for (std::size_t at = 0; at + 4 <= packet.payload.size(); at += 4) {
    const std::uint32_t word = le32(packet.payload, at);
    if ((word >> 24) != 0x03) {
      ++badWords;
      continue;
    }
    // Channel in bits 20-23, value in bits 4-19: 0x03212340 sets output 2 to 0x1234. The mask
    // keeps the index within the 16 outputs.
    outputs[(word >> 20) & 0xF] = static_cast<std::uint16_t>(word >> 4);
  }
}

void I2cMasterModule::onPacket(const SimPacket& packet, SimFpga& fpga) {
  moduleId = packet.moduleId;
  if (packet.format == Route) {
    ++routes;
    return;
  }
  if (packet.format != Ev32 || packet.payload.size() < 4) {
    return;
  }
  if (packet.extension == 14) {
    const auto device = devices.find(le32(packet.payload, 0));
    if (device != devices.end()) {
      device->second->write({packet.payload.begin() + 4, packet.payload.end()});
    }
    return;
  }
  if (packet.extension != 0 || packet.payload.size() != 12) {
    return;
  }
  // The first two bytes of the request are not looked at. Address and tag lead the reply, so 2
  // bytes read make a 10-byte payload.
  const std::uint32_t address = le32(packet.payload, 2);
  const std::uint16_t count = le16(packet.payload, 6);
  const std::uint32_t tag = le32(packet.payload, 8);
  const auto device = devices.find(address);
  if (device == devices.end()) {
    ++unanswered;  // nobody acknowledges the address: no reply at all
    return;
  }
  SimPacket reply{moduleId, Ev32, 14, {}};
  putLe32(reply.payload, address);
  putLe32(reply.payload, tag);
  for (std::uint8_t byte : device->second->read(count)) {
    reply.payload.push_back(byte);
  }
  fpga.sendToHostLocked(reply);
}

}  // namespace sim
