#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "plexa/PlexaEndpoint.h"
#include "sim/SimFpga.h"

namespace sim {

// The block endpoint of a simulated FPGA, as a board's USB bulk stream would
// present it: a read waits briefly for output and then delivers at least an
// idle block carrying the credit.
class SimPlexaEndpoint : public plexa::PlexaEndpoint {
 public:
  explicit SimPlexaEndpoint(SimFpga& fpga) : fpga(fpga) {}

  std::vector<std::uint8_t> readPlexaEndpoint(int blocks) override;
  void writePlexaEndpoint(const std::vector<std::uint8_t>& bytes) override;

  // Fault knob: every read throws std::runtime_error while set.
  void setFailReads(bool fail) { failReads = fail; }
  std::uint64_t readCount() const { return reads; }

 private:
  SimFpga& fpga;
  std::atomic<bool> failReads{false};
  std::atomic<std::uint64_t> reads{0};
};

}  // namespace sim
