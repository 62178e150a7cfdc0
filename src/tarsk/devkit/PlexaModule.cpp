/*
 * Explicitly instantiates the dev-kit templates for the tarsk events, matching the header's extern
 * declarations, then includes the decoding functions with the traits name passed as a macro.
 */
#include "tarsk/devkit/PlexaModule.h"

#include "tarsk/devkit/detail/DevKitModuleImpl.h"

template struct tarskDevKit::DevKitModuleCodec<tarskDevKit::TarskEvents>;
template struct tarskDevKit::DevKitDecoding<tarskDevKit::TarskEvents>;
template class chipkit::PlexaChipModule<tarskDevKit::TarskModuleCodec>;
template class tarskDevKit::DevKitModule<tarskDevKit::TarskModuleCodec>;

namespace tarskDevKit {

#define TALVO_DEVKIT_EVENTS TarskEvents
#include "tarsk/devkit/detail/DecodingFunctions.inc"
#undef TALVO_DEVKIT_EVENTS

}  // namespace tarskDevKit
