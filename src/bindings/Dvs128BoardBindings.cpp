// The remote rules of the dvs128 chip model, the test board and its chip
// module; their proxies reach the model's nodes, the reader/writer and the
// stop watch as sub-objects.

#include "dvs128/Dvs128Model.h"
#include "dvs128/testboard/Dvs128Testboard.h"
#include "ruvex/python/Binder.h"
#include "ruvex/python/Remote.h"

RUVEX_BIND_REMOTE_TYPE(dvs128::Dvs128Model);
RUVEX_BIND_REMOTE_TYPE(dvs128Testboard::PlexaModule);
RUVEX_BIND_REMOTE_TYPE(dvs128Testboard::Dvs128Testboard);
