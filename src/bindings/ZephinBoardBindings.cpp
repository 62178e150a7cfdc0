// Remote rules of the zephin dev kit and the objects inside it: the mother
// board in the hub's store, its daughter board, the chip model and the chip
// module.

#include "ruvex/python/Binder.h"
#include "ruvex/python/Remote.h"
#include "util/tensor/ArrayArchive.h"
#include "zephin/devkit/ZephinDaughterBoard.h"

namespace zephin {

RUVEX_BIND_REMOTE_TYPE(ZephinModel);
RUVEX_BIND_REMOTE_TYPE(PlexaModule);
RUVEX_BIND_REMOTE_TYPE(ZephinDaughterBoard);
RUVEX_BIND_REMOTE_TYPE(motherBoard::MotherBoard<ZephinDaughterBoard>);

}  // namespace zephin
