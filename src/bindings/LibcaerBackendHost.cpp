// The entry through which a test module loaded after talvo installs
// simulated devices into the module's library layer; see
// libcaer/BackendHost.h.

#include "libcaer/BackendHost.h"

extern "C" __attribute__((visibility("default"))) TalvoCaerInstallBackend talvo_caer_backend_host() {
  return &libcaer::backend::install;
}
