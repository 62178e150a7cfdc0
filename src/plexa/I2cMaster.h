#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "plexa/LinkPacketDispatcher.h"
#include "plexa/MasterSlaveInterface.h"
#include "plexa/PacketQueue.h"

namespace plexa::modules::i2c {

// Host side of the FPGA's I2C master module. Replies from the chips come back as
// link packets whose link id is the chip's I2C address; `linkDispatcher` hands
// them to the driver registered for that address. Writes and reads run the
// link check first, which a board may give so that they raise once the board
// has gone.
class I2cMaster : public MasterSlaveInterface {
 public:
  // The payload holds 256 bytes, four of which carry the address.
  static constexpr std::size_t MaxWriteBytes = 252;

  I2cMaster(std::uint32_t moduleId, PacketQueue& outgoingQueue, std::function<void()> linkCheck = {});

  void writeRoute();
  void writeConfig(std::uint16_t first, std::uint16_t second);
  void write(int address, const std::vector<std::uint8_t>& data) override;
  void issueRead(int address, int count, int tag) override;

  LinkPacketDispatcher linkDispatcher;

 private:
  std::uint8_t moduleId;
  PacketQueue* outgoingQueue;
  std::function<void()> linkCheck;

  void checkLink() const;
};

}  // namespace plexa::modules::i2c
