// The tarsk dev kit as the main node's direct open builds it.

#include <memory>
#include <string>
#include <utility>

#include "device/DirectOpeners.h"
#include "ruvex/Store.h"
#include "tarsk/devkit/TarskDevKit.h"

namespace {

const bool tarskDevKitOpener = [] {
  device::directOpeners().tarskDevKit = [](ruvex::Store& store, const std::string& name,
                                           std::unique_ptr<kordel::KordelDevice> board) {
    store.insert(name, std::make_unique<tarskDevKit::TarskDevKit>(std::move(board)));
  };
  return true;
}();

}  // namespace
