// Remote rules of the zephin dev kit and the objects inside it: the mother
// board in the hub's store, its daughter board, the chip model and the chip
// module.

#include "ruvex/python/Binder.h"
#include "ruvex/python/Remote.h"
#include "util/tensor/ArrayArchive.h"
#include "zephin/devkit/ZephinDaughterBoard.h"

RUVEX_BIND_REMOTE_TYPE(zephin::ZephinModel);
RUVEX_BIND_REMOTE_TYPE(zephin::PlexaModule);
RUVEX_BIND_REMOTE_TYPE(zephin::ZephinDaughterBoard);
RUVEX_BIND_REMOTE_TYPE(motherBoard::MotherBoard<zephin::ZephinDaughterBoard>);
