#pragma once

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "device/DeviceDiscovererInterface.h"
#include "device/DeviceInfo.h"
#include "kordel/KordelDevice.h"
#include "kordel/KordelPlexaEndpoint.h"
#include "plexa/Plexa.h"
#include "plexa/PlexaReaderWriter.h"
#include "ruvex/Meta.h"

// A device kind that exists only for tests: an FX3 board with a product id of
// its own on the simulated bus, registered like a chip family (discoverer,
// builder, store helper), so that listing, opening, calling and closing run
// end to end before any family is part of the module.
namespace simdevice {

inline constexpr const char* SimTestBoardName = "SimTestBoard";

class SimTestBoard {
 public:
  static constexpr std::uint16_t Vendor = 0x04B4;
  static constexpr std::uint16_t Product = 0x5BFE;

  explicit SimTestBoard(const device::DeviceInfo& info);
  SimTestBoard(const SimTestBoard&) = delete;
  SimTestBoard& operator=(const SimTestBoard&) = delete;
  // Stops the stream and its thread before the board is let go.
  ~SimTestBoard();

  // A vendor request the board answers.
  int getChipSetId();
  // Whether the board's reader/writer thread runs.
  bool isStreaming() const;
  std::string getDescription() const;

 private:
  // Raises, naming the board, once its stream ended on its own.
  void assertStreamAlive() const;

  device::DeviceInfo info;
  kordel::KordelDevice kordel;
  boards::common::KordelPlexaEndpoint endpoint;
  plexa::Plexa plexa;
  plexa::PlexaReaderWriter readerWriter;
};

class SimTestBoardDiscoverer : public device::DeviceDiscovererInterface {
 public:
  std::vector<device::DeviceInfo> getDevices() const override;
};

}  // namespace simdevice

template <>
struct ruvex::MetaFunctionHolder<simdevice::SimTestBoard> {
  using B = simdevice::SimTestBoard;
  static constexpr auto memberFuncs =
      std::make_tuple(method("get_chip_set_id", &B::getChipSetId), method("is_streaming", &B::isStreaming),
                      method("get_description", &B::getDescription));
};
