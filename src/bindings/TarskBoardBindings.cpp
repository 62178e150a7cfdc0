// Remote rules of the tarsk dev kit and test board in the hub's store and of
// the objects inside the dev kit: the board wrapper, the chip module and the
// reader/writer. The model and its nodes are the family's
// (TarskRemoteBindings.cpp).

#include "plexa/PlexaReaderWriter.h"
#include "ruvex/python/Binder.h"
#include "ruvex/python/Remote.h"
#include "tarsk/devkit/TarskDevKit.h"
#include "tarsk/devkit/TestboardDriver.h"

RUVEX_BIND_REMOTE_TYPE(plexa::PlexaReaderWriter);
RUVEX_BIND_REMOTE_TYPE(tarskDevKit::TarskDevKitWrapper);
RUVEX_BIND_REMOTE_TYPE(tarskDevKit::PlexaModule);
RUVEX_BIND_REMOTE_TYPE(tarskDevKit::TarskDevKit);
RUVEX_BIND_REMOTE_TYPE(tarskDevKit::TestboardDriver<>);
