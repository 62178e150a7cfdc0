#pragma once

#include <cstdint>
#include <vector>

namespace plexa {

// What an I2C chip driver needs of the bus master in front of it.
class MasterSlaveInterface {
 public:
  virtual ~MasterSlaveInterface() = default;
  virtual void write(int address, const std::vector<std::uint8_t>& data) = 0;
  // Asks for `count` bytes from the chip at `address`; the reply carries `tag` back.
  virtual void issueRead(int address, int count, int tag) = 0;
};

}  // namespace plexa
