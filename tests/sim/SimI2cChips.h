#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "sim/SimModules.h"

// Models of the I2C chips on the boards, after their data sheets: only what
// the host reaches through its commands.
namespace sim {

// Texas Instruments DAC7678: 12-bit codes, left-aligned in 16-bit values; a
// read returns the register selected by the last command byte.
class SimDac7678 : public I2cDevice {
 public:
  void write(const std::vector<std::uint8_t>& bytes) override;
  std::vector<std::uint8_t> read(std::size_t count) override;

  std::array<std::uint16_t, 8> inputRegisters{};
  std::array<std::uint16_t, 8> outputs{};  // 12-bit codes driving the pins
  bool internalReference = false;
  int resets = 0;

 private:
  void load(std::uint8_t channel, std::uint16_t code);
  void update(std::uint8_t channel);
  std::uint8_t lastCommand = 0;
};

// Texas Instruments ADS1119: one configuration byte (register 0), a status
// byte (register 1) and the conversion result of the selected input.
class SimAds1119 : public I2cDevice {
 public:
  void write(const std::vector<std::uint8_t>& bytes) override;
  std::vector<std::uint8_t> read(std::size_t count) override;

  std::array<std::uint16_t, 8> inputByMux{};  // what a conversion of each mux code gives
  std::uint8_t configuration = 0;
  std::uint8_t status = 0x5A;
  std::uint16_t result = 0;
  int conversions = 0;
  bool poweredDown = false;

 private:
  enum class Pointer { Data, Configuration, Status } pointer = Pointer::Data;
};

// Texas Instruments INA226: 16-bit registers, most significant byte first; a
// one-byte write sets the register pointer, a three-byte write a register.
class SimIna226 : public I2cDevice {
 public:
  SimIna226();
  void write(const std::vector<std::uint8_t>& bytes) override;
  std::vector<std::uint8_t> read(std::size_t count) override;

  std::array<std::uint16_t, 8> registers{};

 private:
  std::uint8_t pointer = 0;
};

}  // namespace sim
