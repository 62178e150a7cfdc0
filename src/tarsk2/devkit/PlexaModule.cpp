/*
 * Compiles the twin families' module code for tarsk2 through three explicit instantiations, which
 * the header declares extern; the constructor merely hands its arguments to the base.
 */
#include "tarsk2/devkit/PlexaModule.h"

#include <utility>

#include "tarsk2b/testboard/detail/TwinPlexaModuleImpl.h"

template struct tarsk2bTestboard::TwinModuleCodec<tarsk2::event::Tarsk2EventFamily>;
template class chipkit::PlexaChipModule<tarsk2::Tarsk2ModuleCodec>;
template class tarsk2bTestboard::TwinPlexaModule<tarsk2::Tarsk2ModuleCodec>;

namespace tarsk2 {

PlexaModule::PlexaModule(std::uint8_t moduleId, plexa::PacketQueue& outgoingQueue,
                         std::function<void()> linkCheck)
    : TwinPlexaModule(moduleId, outgoingQueue, std::move(linkCheck)) {}

}  // namespace tarsk2
