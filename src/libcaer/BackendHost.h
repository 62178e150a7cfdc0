#pragma once

// The talvo module exports one C function through which a test module,
// loaded after it, installs simulated devices into the module's copy of the
// library layer (the module is built with hidden visibility):
//   extern "C" TalvoCaerInstallBackend talvo_caer_backend_host();

#include <memory>

#include "libcaer/Backend.h"

namespace libcaer::backend {
inline constexpr const char* hostSymbol = "talvo_caer_backend_host";
}  // namespace libcaer::backend

extern "C" {
using TalvoCaerInstallBackend = void (*)(std::shared_ptr<libcaer::backend::Backend>);
using TalvoCaerBackendHost = TalvoCaerInstallBackend (*)();
}
