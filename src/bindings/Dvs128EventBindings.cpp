// Python classes of the dvs128 event records and the family's module
// functions: the codec of its words, the translation of a configuration and
// its validation. The records have no key of their own: each variant's binder
// creates the classes of its alternatives, then the variant's class.

#include "dvs128/configuration/Dvs128Configuration.h"
#include "dvs128/event/EventWords.h"
#include "dvs128/event/Events.h"
#include "dvs128/registers/ConfigToEventTranslator.h"
#include "ruvex/python/Binder.h"
#include "ruvex/python/Local.h"

RUVEX_BIND_FREE_FUNCTION_NAMED("dvs128::event::encodeInputInterfaceEvent",
                               &dvs128::event::encodeInputInterfaceEvent, ruvex::parameters("event"));
RUVEX_BIND_FREE_FUNCTION_NAMED("dvs128::event::decodeInputEvent", &dvs128::event::decodeInputEvent,
                               ruvex::parameters("word"));
RUVEX_BIND_FREE_FUNCTION_NAMED("dvs128::event::decodeDvsEvent", &dvs128::event::decodeDvsEvent,
                               ruvex::parameters("word"));
RUVEX_BIND_FREE_FUNCTION_NAMED("dvs128::event::decodeFilterValueEvent",
                               &dvs128::event::decodeFilterValueEvent, ruvex::parameters("word"));
RUVEX_BIND_FREE_FUNCTION_NAMED("dvs128::event::decodeRegisterValueEvent",
                               &dvs128::event::decodeRegisterValueEvent, ruvex::parameters("word"));
RUVEX_BIND_LOCAL_TYPE(dvs128::event::InputEvent);
RUVEX_BIND_LOCAL_TYPE(dvs128::event::OutputEvent);
RUVEX_BIND_FREE_FUNCTION_NAMED("dvs128ConfigurationToEvent", &dvs128::event::dvs128ConfigurationToEvent,
                               ruvex::parameters("config"));
RUVEX_BIND_FREE_FUNCTION_NAMED("dvs128EncodeInputInterfaceEvent", &dvs128::event::encodeInputInterfaceEvent,
                               ruvex::parameters("event"));
RUVEX_BIND_FREE_FUNCTION_NAMED("dvs128::validateConfiguration", &dvs128::validateConfiguration,
                               ruvex::parameters("config"));
