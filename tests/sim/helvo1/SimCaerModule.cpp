// The simulated devices of the library layer as the extension module
// talvo_simcaer: imported after talvo, install() puts a backend of simulated
// boards and cameras into the talvo library loaded in the process, and the functions
// below plug boards and read what they took. The installed module carries no
// simulated device.

#include <dlfcn.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "libcaer/BackendHost.h"
#include "sim/helvo1/SimHelvo1Board.h"

namespace py = pybind11;

namespace {

// Made as the module loads, so that no thread is the first to make it.
std::shared_ptr<simcaer::SimCaerBackend> theBackend = std::make_shared<simcaer::SimCaerBackend>();

std::shared_ptr<simcaer::SimCaerBackend>& backend() { return theBackend; }

// The install function of the talvo library that Python has loaded.
TalvoCaerInstallBackend loadedInstaller() {
  const auto path = py::module_::import("talvo").attr("__file__").cast<std::string>();
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (library == nullptr) throw std::runtime_error("talvo is not loaded from " + path);
  auto host = reinterpret_cast<TalvoCaerBackendHost>(dlsym(library, libcaer::backend::hostSymbol));
  dlclose(library);  // Python keeps the library loaded
  if (host == nullptr) throw std::runtime_error(path + " has no " + libcaer::backend::hostSymbol);
  return host();
}

std::shared_ptr<simcaer::SimHelvo1Board> board(const std::string& serial) {
  auto found = backend()->board(serial);
  if (!found) throw std::invalid_argument("No simulated board " + serial);
  return found;
}

std::shared_ptr<simcaer::SimCamera> camera(const std::string& serial) {
  auto found = backend()->camera(serial);
  if (!found) throw std::invalid_argument("No simulated camera " + serial);
  return found;
}

simcaer::CameraKind cameraKind(const std::string& typeName) {
  if (typeName == "Davis 240") return simcaer::CameraKind::Davis240;
  if (typeName == "Davis 346") return simcaer::CameraKind::Davis346;
  if (typeName == "DVXplorer") return simcaer::CameraKind::DvXplorer;
  throw std::invalid_argument("No simulated camera kind " + typeName);
}

}  // namespace

PYBIND11_MODULE(talvo_simcaer, module) {
  module.def("install", [] { loadedInstaller()(backend()); });
  module.def("uninstall", [] { loadedInstaller()(nullptr); });
  module.def("plug_helvo1", [](const std::string& serial, int bus, int address) {
    backend()->plugHelvo1(serial, static_cast<std::uint8_t>(bus), static_cast<std::uint8_t>(address));
  });
  // Cameras: the kind is the device type name; the USB side (for discovery)
  // is plugged into the simulated bus apart, at the same bus and address.
  module.def("plug_camera", [](const std::string& kind, const std::string& serial, int bus, int address) {
    backend()->plugCamera(cameraKind(kind), serial, static_cast<std::uint8_t>(bus),
                          static_cast<std::uint8_t>(address));
  });
  module.def("unplug_camera", [](const std::string& serial) { backend()->unplugCamera(serial); });
  module.def("camera_config_writes", [](const std::string& serial) {
    std::vector<std::tuple<int, int, std::uint32_t>> out;
    for (const auto& w : camera(serial)->configWrites()) out.emplace_back(w.module, w.parameter, w.value);
    return out;
  });
  module.def("camera_acquiring", [](const std::string& serial) { return camera(serial)->acquiring(); });
  module.def("camera_data_starts", [](const std::string& serial) { return camera(serial)->dataStartCount(); });
  module.def("plug_other", [](int type) { backend()->plugOtherDevice(static_cast<std::uint16_t>(type)); });
  module.def("unplug", [](const std::string& serial) { backend()->unplug(serial); });
  module.def("config_writes", [](const std::string& serial) {
    std::vector<std::tuple<int, int, std::uint32_t>> out;
    for (const auto& w : board(serial)->configWrites()) out.emplace_back(w.module, w.parameter, w.value);
    return out;
  });
  module.def("block_words", [](const std::string& serial) { return board(serial)->blockWords(); });
  module.def("cam", [](const std::string& serial, int chip) {
    std::vector<std::tuple<unsigned, int, unsigned, unsigned>> out;  // neuron, index, input, type
    for (const auto& [neuron, entries] : board(serial)->chip(chip).cam) {
      for (int i = 0; i < 64; ++i) {
        if (entries[i]) out.emplace_back(neuron, i, entries[i]->inputNeuron, entries[i]->synapseType);
      }
    }
    return out;
  });
  module.def("sram", [](const std::string& serial, int chip) {
    std::vector<std::vector<unsigned>> out;  // neuron, index, virtual core, sx, dx, sy, dy, mask
    for (const auto& [neuron, entries] : board(serial)->chip(chip).sram) {
      for (unsigned i = 0; i < 4; ++i) {
        if (const auto& e = entries[i])
          out.push_back({neuron, i, e->virtualCore, e->sx, e->dx, e->sy, e->dy, e->coreMask});
      }
    }
    return out;
  });
  module.def("biases", [](const std::string& serial, int chip) {
    std::vector<std::tuple<unsigned, unsigned, unsigned, bool>> out;  // address, coarse field, fine, sexN
    for (const auto& [address, b] : board(serial)->chip(chip).biases)
      out.emplace_back(address, b.coarseField, b.fine, b.sexN);
    return out;
  });
  module.def("fpga_sram", [](const std::string& serial) { return board(serial)->fpgaSram(); });
  module.def("poisson_writes", [](const std::string& serial) { return board(serial)->poissonWrites(); });
  module.def("emit",
             [](const std::string& serial, const std::vector<std::pair<std::uint32_t, std::int32_t>>& events,
                std::int32_t overflow) {
               std::vector<simcaer::RawEvent> raw;
               for (const auto& [word, timestamp] : events) raw.push_back({word, timestamp});
               board(serial)->emit(raw, overflow);
             });
}
