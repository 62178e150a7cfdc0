// The tarsk2b family's module functions and the remote rules of its chip
// model and test board. The classes of the event and configuration records
// and the graph nodes over the events have registration lists of their own.

#include "ruvex/python/Binder.h"
#include "ruvex/python/Local.h"
#include "ruvex/python/Remote.h"
#include "tarsk2b/Tarsk2bModel.h"
#include "tarsk2b/ValidateConfiguration.h"
#include "tarsk2b/event/InputWords.h"
#include "tarsk2b/event/OutputDecoding.h"
#include "tarsk2b/registers/ConfigToEventTranslator.h"
#include "tarsk2b/testboard/Tarsk2bTestboard.h"

RUVEX_BIND_FREE_FUNCTION_NAMED("tarsk2b::event::decodeContextSensitiveEventAsReadoutEvent",
                               &tarsk2b::event::decodeContextSensitiveEventAsReadoutEvent,
                               ruvex::parameters("event"));
RUVEX_BIND_FREE_FUNCTION_NAMED("tarsk2b::event::decodeContextSensitiveEvent",
                               &tarsk2b::event::decodeContextSensitiveEvent,
                               ruvex::parameters("event", "request"));
RUVEX_BIND_FREE_FUNCTION_NAMED("tarsk2b::event::decodeOutputEvent", &tarsk2b::event::decodeOutputEvent,
                               ruvex::parameters("word"));
RUVEX_BIND_FREE_FUNCTION_NAMED("tarsk2b::event::encodeInputInterfaceEvents",
                               &tarsk2b::event::encodeInputInterfaceEvents, ruvex::parameters("events"));
RUVEX_BIND_FREE_FUNCTION_NAMED("tarsk2b::event::decodeInputInterfaceEvents",
                               &tarsk2b::event::decodeInputInterfaceEvents, ruvex::parameters("words"));
RUVEX_BIND_FREE_FUNCTION_NAMED("tarsk2b::event::tarskConfigurationToEvent",
                               &tarsk2b::event::tarskConfigurationToEvent, ruvex::parameters("config"));
RUVEX_BIND_FREE_FUNCTION_NAMED("tarsk2b::event::assembleRequestToMatchEvents",
                               &tarsk2b::event::assembleRequestToMatchEvents,
                               ruvex::parameters("read_back", "batch"));

RUVEX_BIND_REMOTE_TYPE(tarsk2b::Tarsk2bModel);

// The test board in another node's store, and its chip module.
RUVEX_BIND_REMOTE_TYPE(tarsk2bTestboard::PlexaModule);
RUVEX_BIND_REMOTE_TYPE(tarsk2bTestboard::Tarsk2bTestboard);

RUVEX_BIND_FREE_FUNCTION_NAMED("tarsk2b::validateConfiguration", &tarsk2b::validateConfiguration,
                               ruvex::parameters("config"));
