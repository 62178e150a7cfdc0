/*
 * Compiles the module's templates once for tarsk2b, matching the extern declarations in the
 * header.
 */
#include "tarsk2b/testboard/PlexaModule.h"

#include "tarsk2b/testboard/detail/TwinPlexaModuleImpl.h"

template struct tarsk2bTestboard::TwinModuleCodec<tarsk2b::event::Tarsk2bEventFamily>;
template class chipkit::PlexaChipModule<tarsk2bTestboard::Tarsk2bModuleCodec>;
template class tarsk2bTestboard::TwinPlexaModule<tarsk2bTestboard::Tarsk2bModuleCodec>;
