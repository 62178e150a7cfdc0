#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kordel/KordelDevice.h"
#include "kordel/KordelPlexaEndpoint.h"
#include "plexa/PlexaEndpoint.h"
#include "ruvex/Meta.h"

namespace tarskDevKit {

inline constexpr const char* TARSK_DEV_KIT_NAME = "TarskDevKit";

// The tarsk dev kit's FX3 controller: FPGA programming and reset, the SPI
// flash, and the block stream to the FPGA. Owns the board's kordel device.
// Its errors name the board by its description; on a board that has gone,
// every operation raises the error that names it.
class TarskDevKitWrapper : public plexa::PlexaEndpoint {
 public:
  TarskDevKitWrapper(std::string description, std::unique_ptr<kordel::KordelDevice> device);
  TarskDevKitWrapper(const TarskDevKitWrapper&) = delete;
  TarskDevKitWrapper& operator=(const TarskDevKitWrapper&) = delete;

  virtual void programFpga(const std::vector<std::uint8_t>& bitstream);
  virtual void resetFpga();
  // The stream's blocks for a caller; refused while the board's reader/writer
  // streams, whose blocks they would take. A board that has gone raises
  // usb::DeviceGone naming it.
  std::vector<std::uint8_t> readPlexaEndpoint(int blocks) override;
  void writePlexaEndpoint(const std::vector<std::uint8_t>& bytes) override;
  void writeFlash(const std::vector<std::uint8_t>& data, int address);
  std::vector<std::uint8_t> readFlash(int length, int address);
  void eraseFlash(int sector);
  void programFpgaFromFlash(int first, int second);
  // The board has no LED the host can switch; a board that has gone raises.
  void setFx3Led(bool on);

  // Ends pending stream transfers and makes later ones do nothing; for the
  // board's destruction.
  void stopTransfers() { endpoint.stopTransfers(); }
  bool boardHasGone() { return device->hasGone(); }

  // The endpoint of the board's reader/writer, and whether that streams.
  boards::common::KordelPlexaEndpoint& streamEndpoint() { return endpoint; }
  void setStreamRunning(std::function<bool()> running) { streamRunning = std::move(running); }

  const std::string& getDescription() const { return description; }
  // Raises, naming the board, once a transfer found it gone.
  void assertPresent() const;

 private:
  void refuseWhileStreaming(const char* operation) const;
  template <class Operation>
  auto operate(Operation&& operation);

  std::string description;
  std::unique_ptr<kordel::KordelDevice> device;
  boards::common::KordelPlexaEndpoint endpoint;
  std::function<bool()> streamRunning;
};

}  // namespace tarskDevKit

template <>
struct ruvex::MetaFunctionHolder<tarskDevKit::TarskDevKitWrapper> {
  using W = tarskDevKit::TarskDevKitWrapper;
  static constexpr auto memberFuncs = std::make_tuple(
      method("program_fpga", &W::programFpga, parameters("bitstream")), method("reset_fpga", &W::resetFpga),
      method("read_plexa_endpoint", &W::readPlexaEndpoint, parameters("blocks")),
      method("write_plexa_endpoint", &W::writePlexaEndpoint, parameters("bytes")),
      method("set_fx3_led", &W::setFx3Led, parameters("on")),
      method("program_fpga_from_flash", &W::programFpgaFromFlash, parameters("first", "second")));
};
