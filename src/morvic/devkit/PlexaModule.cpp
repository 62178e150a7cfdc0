/*
 * Instantiates the dev-kit module templates that the header declares extern for morvic, and
 * generates the packet decoding functions for MorvicEvents from the shared include.
 */
#include "morvic/devkit/PlexaModule.h"

#include "tarsk/devkit/detail/DevKitModuleImpl.h"

template struct tarskDevKit::DevKitModuleCodec<morvicDevKit::MorvicEvents>;
template struct tarskDevKit::DevKitDecoding<morvicDevKit::MorvicEvents>;
template class chipkit::PlexaChipModule<morvicDevKit::MorvicModuleCodec>;
template class tarskDevKit::DevKitModule<morvicDevKit::MorvicModuleCodec>;

namespace morvicDevKit {

#define TALVO_DEVKIT_EVENTS MorvicEvents
#include "tarsk/devkit/detail/DecodingFunctions.inc"
#undef TALVO_DEVKIT_EVENTS

}  // namespace morvicDevKit
