/*
 * Models three I2C chips as register state that the host changes by writing bytes and inspects by
 * reading them. A write decodes its first byte as a command or register pointer, and what it
 * selects persists, so a later read depends on the write before it. Writes of a length or command
 * that a model does not handle leave its values alone. Tests can set or inspect the public fields
 * directly.
 */
#include "sim/SimI2cChips.h"

namespace sim {

namespace {

// High byte first, then cut or zero-padded to the count asked for: 0x1234 read as one byte gives
// 0x12, as three gives 0x12, 0x34, 0x00.
std::vector<std::uint8_t> bigEndian(std::uint16_t value, std::size_t count) {
  std::vector<std::uint8_t> bytes{static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
  bytes.resize(count, 0);
  return bytes;
}

constexpr std::uint16_t Ina226PowerOnConfiguration = 0x4127;

}  // namespace

// Channel 0x0F addresses all eight registers; 8 to 14 match none and are ignored. The outputs stay
// as they are until an update.
void SimDac7678::load(std::uint8_t channel, std::uint16_t code) {
  if (channel == 0x0F) {
    inputRegisters.fill(code);
  } else if (channel < 8) {
    inputRegisters[channel] = code;
  }
}

void SimDac7678::update(std::uint8_t channel) {
  for (std::uint8_t c = 0; c < 8; ++c) {
    if (channel == 0x0F || channel == c) {
      outputs[c] = inputRegisters[c];
    }
  }
}

void SimDac7678::write(const std::vector<std::uint8_t>& bytes) {
  if (bytes.size() != 3) {
    return;
  }
  lastCommand = bytes[0];
  const std::uint8_t access = bytes[0] >> 4;
  const std::uint8_t channel = bytes[0] & 0x0F;
  // The 12-bit code sits in the upper bits of the two data bytes: 0xAB, 0xC0 gives 0xABC.
  const std::uint16_t code = static_cast<std::uint16_t>(((bytes[1] << 8) | bytes[2]) >> 4);
  switch (access) {
    case 0x0: load(channel, code); break;
    case 0x1: update(channel); break;
    // Loads one channel but updates all eight, so codes loaded earlier reach the outputs together.
    case 0x2: load(channel, code); update(0x0F); break;
    case 0x3: load(channel, code); update(channel); break;
    case 0x7: ++resets; inputRegisters.fill(0); outputs.fill(0); break;
    case 0x8: internalReference = (bytes[2] & 0x10) != 0; break;
    default: break;
  }
}

// Gives the loaded code, which the output may not have taken yet, shifted back to the left: 0xABC
// reads as 0xAB, 0xC0.
std::vector<std::uint8_t> SimDac7678::read(std::size_t count) {
  const std::uint8_t channel = lastCommand & 0x07;
  return bigEndian(static_cast<std::uint16_t>(inputRegisters[channel] << 4), count);
}

void SimAds1119::write(const std::vector<std::uint8_t>& bytes) {
  if (bytes.empty()) {
    return;
  }
  switch (bytes[0]) {
    case 0x06: configuration = 0; poweredDown = false; break;
    // The top three configuration bits pick the input, so 0x60 selects entry 3. The result is
    // latched here, and outside continuous mode later input changes do not reach it.
    case 0x08: poweredDown = false; ++conversions; result = inputByMux[configuration >> 5]; break;
    case 0x02: poweredDown = true; break;
    case 0x10: pointer = Pointer::Data; break;
    case 0x20: pointer = Pointer::Configuration; break;
    case 0x24: pointer = Pointer::Status; break;
    case 0x40:
      if (bytes.size() == 2) {
        configuration = bytes[1];
        // In continuous mode a started converter follows a new input selection.
        if ((configuration & 0x02) && conversions > 0 && !poweredDown) result = inputByMux[configuration >> 5];
      }
      break;
    default: break;
  }
}

std::vector<std::uint8_t> SimAds1119::read(std::size_t count) {
  switch (pointer) {
    // A register is one byte, so a longer read repeats it.
    case Pointer::Configuration: return std::vector<std::uint8_t>(count, configuration);
    case Pointer::Status: return std::vector<std::uint8_t>(count, status);
    default:
      // In continuous conversion (CM, bit 1) a started converter keeps
      // converting whatever input is selected now.
      if ((configuration & 0x02) != 0 && conversions > 0 && !poweredDown) {
        result = inputByMux[configuration >> 5];
      }
      return bigEndian(result, count);
  }
}

SimIna226::SimIna226() { registers[0] = Ina226PowerOnConfiguration; }

void SimIna226::write(const std::vector<std::uint8_t>& bytes) {
  if (bytes.empty()) {
    return;
  }
  // The pointer moves even when no value follows, which is how the host selects a register to
  // read.
  pointer = bytes[0] & 0x07;
  if (bytes.size() != 3) {
    return;
  }
  const std::uint16_t value = static_cast<std::uint16_t>((bytes[1] << 8) | bytes[2]);
  // Bit 15 of register 0 asks for a reset: the power-on configuration is restored and the written
  // value is not stored.
  if (pointer == 0 && (value & 0x8000) != 0) {
    registers[0] = Ina226PowerOnConfiguration;
    return;
  }
  registers[pointer] = value;
}

std::vector<std::uint8_t> SimIna226::read(std::size_t count) { return bigEndian(registers[pointer], count); }

}  // namespace sim
