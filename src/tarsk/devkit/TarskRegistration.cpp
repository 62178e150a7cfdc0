// The tarsk dev kit and test board as the main node's direct opens build them,
// and the filter nodes over tarsk events in the filter-node factory.

#include <memory>
#include <string>
#include <utility>

#include "device/DirectOpeners.h"
#include "opalkelly/OpalKellyDevice.h"
#include "ruvex/Store.h"
#include "tarsk/devkit/TarskDevKit.h"
#include "tarsk/devkit/TestboardDriver.h"
#include "tarsk/event/Events.h"

namespace {

const bool tarskBoardOpeners = [] {
  device::directOpeners().tarskDevKit = [](ruvex::Store& store, const std::string& name,
                                           const device::DeviceInfo& info,
                                           std::unique_ptr<kordel::KordelDevice> board) {
    store.insertInPlaceOfGone(name, std::make_unique<tarskDevKit::TarskDevKit>(info, std::move(board)));
  };
  // The FPGA is configured later, by the driver's configure.
  device::directOpeners().tarskTestboard = [](ruvex::Store& store, const std::string& name,
                                              const device::DeviceInfo& info,
                                              std::unique_ptr<usb::LibUSBDevice> board) {
    auto device = std::make_unique<opalkelly::OpalKellyDevice>(std::move(board), "");
    store.insertInPlaceOfGone(name, std::make_unique<tarskDevKit::OkTestboardDriver>(
                                        info, std::make_unique<plexa::Plexa>(), std::move(device)));
  };
  return true;
}();

}  // namespace

#define TALVO_TWIN tarsk
#define TALVO_TWIN_TITLE "Tarsk"
#include "tarsk/twin/FilterNodeKeys.inc"
#undef TALVO_TWIN_TITLE
#undef TALVO_TWIN
