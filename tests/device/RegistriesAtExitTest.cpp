// The device layer's registries (the device factory, the discoverers, the
// store helpers, the direct openers) are never destroyed: a call that a
// thread of the embedding serves while the program exits (an open, a
// listing) still finds them.

#include <gtest/gtest.h>

#include <any>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "device/DeviceController.h"
#include "device/DeviceDiscovererInterface.h"
#include "device/DeviceFactory.h"
#include "device/DeviceInfo.h"
#include "device/DeviceRegistry.h"
#include "device/DirectOpeners.h"
#include "support/ExitWhileBusy.h"

namespace {

constexpr const char* TypeName = "ExitTestDevice";

class OneDevice final : public device::DeviceDiscovererInterface {
 public:
  std::vector<device::DeviceInfo> getDevices() const override {
    device::DeviceInfo info;
    info.device_type_name = TypeName;
    return {info};
  }
};

struct RegistryCase {
  const char* name;
  void (*registerOne)();
  // One use of the registry, as a served call makes it.
  void (*use)();
};

const RegistryCase registryCases[] = {
    {"TheDeviceFactory",
     [] {
       device::DeviceFactory::getInstance().registerDeviceBuilder(TypeName,
                                                                  [](auto&) { return std::any(1); });
     },
     // The lookup of an open; the open itself logs, and the logging
     // library's own objects go once the hook has returned.
     [] { (void)device::DeviceFactory::getInstance().hasDeviceBuilder(TypeName); }},
    {"TheDiscoverers",
     [] { device::DeviceController::registerDiscoverer(TypeName, std::make_unique<OneDevice>()); },
     [] {
       for (const auto& [name, discoverer] : device::getDiscoverers()) (void)discoverer->getDevices();
     }},
    {"TheStoreHelpers",
     [] {
       device::DeviceController::registerDeviceStoreHelper(
           TypeName, [](std::any&, const std::string&, ruvex::Store&) -> ruvex::StoreRef { return {}; });
     },
     [] { (void)device::getDeviceStoreHelpers().count(TypeName); }},
    {"TheDirectOpeners",
     [] {
       device::directOpeners().helvo2DevBoard =
           [board = std::string(64, 'b')](ruvex::Store&, const std::string&, const device::DeviceInfo&) {};
     },
     // What a served open takes of it: the opener's own state.
     [] { (void)std::function(device::directOpeners().helvo2DevBoard); }},
};

class RegistryAtExit : public testing::TestWithParam<RegistryCase> {};

TEST_P(RegistryAtExit, IsThereForAThreadThatUsesItWhileTheProgramExits) {
  const RegistryCase& registry = GetParam();
  testsupport::exitWhileBusy([&registry] {
    registry.registerOne();
    static std::atomic<bool> begun{false};
    std::thread([use = registry.use] {
      for (;;) {
        use();
        begun = true;
        testsupport::countTurn();
      }
    }).detach();
    while (!begun.load()) std::this_thread::yield();
  });
}

INSTANTIATE_TEST_SUITE_P(Registries, RegistryAtExit, testing::ValuesIn(registryCases),
                         [](const testing::TestParamInfo<RegistryCase>& info) { return info.param.name; });

}  // namespace
