// The tarsk2b family's module functions, the remote rules of its chip model
// and test board, and the graph nodes over its events. The classes of the
// event and configuration records have registration lists of their own.

#include "graph/nodes/BufferSinkNode.h"
#include "graph/nodes/EventCounterSink.h"
#include "graph/nodes/EventTypeFilterNode.h"
#include "graph/nodes/MemberSelectNode.h"
#include "ruvex/python/Binder.h"
#include "ruvex/python/FunctionTypes.h"
#include "ruvex/python/Local.h"
#include "ruvex/python/Remote.h"
#include "tarsk2b/Tarsk2bModel.h"
#include "tarsk2b/ValidateConfiguration.h"
#include "tarsk2b/event/InputWords.h"
#include "tarsk2b/event/OutputDecoding.h"
#include "tarsk2b/registers/ConfigToEventTranslator.h"
#include "tarsk2b/testboard/Tarsk2bTestboard.h"

RUVEX_BIND_FREE_FUNCTION_WITH_TYPES("tarsk2b::event::decodeContextSensitiveEventAsReadoutEvent",
                                    &tarsk2b::event::decodeContextSensitiveEventAsReadoutEvent);
RUVEX_BIND_FREE_FUNCTION_WITH_TYPES("tarsk2b::event::decodeContextSensitiveEvent",
                                    &tarsk2b::event::decodeContextSensitiveEvent);
RUVEX_BIND_FREE_FUNCTION_WITH_TYPES("tarsk2b::event::decodeOutputEvent", &tarsk2b::event::decodeOutputEvent);
RUVEX_BIND_FREE_FUNCTION_WITH_TYPES("tarsk2b::event::encodeInputInterfaceEvents",
                                    &tarsk2b::event::encodeInputInterfaceEvents);
RUVEX_BIND_FREE_FUNCTION_WITH_TYPES("tarsk2b::event::decodeInputInterfaceEvents",
                                    &tarsk2b::event::decodeInputInterfaceEvents);
RUVEX_BIND_FREE_FUNCTION_WITH_TYPES("tarsk2b::event::tarskConfigurationToEvent",
                                    &tarsk2b::event::tarskConfigurationToEvent);
RUVEX_BIND_FREE_FUNCTION_WITH_TYPES("tarsk2b::event::assembleRequestToMatchEvents",
                                    &tarsk2b::event::assembleRequestToMatchEvents);

RUVEX_BIND_REMOTE_TYPE(tarsk2b::Tarsk2bModel);

RUVEX_BIND_LOCAL_TYPE(graph::nodes::BufferSinkNode<tarsk2b::event::OutputEvent>);
RUVEX_BIND_LOCAL_TYPE(graph::nodes::EventCounterSink<tarsk2b::event::OutputEvent>);
RUVEX_BIND_REMOTE_TYPE(graph::nodes::EventCounterSink<tarsk2b::event::OutputEvent>);
RUVEX_BIND_LOCAL_TYPE(graph::nodes::EventCounterSink<tarsk2b::event::InputEvent>);
RUVEX_BIND_REMOTE_TYPE(graph::nodes::EventCounterSink<tarsk2b::event::InputEvent>);
RUVEX_BIND_LOCAL_TYPE(graph::nodes::EventTypeFilterNode<tarsk2b::event::OutputEvent>);
RUVEX_BIND_LOCAL_TYPE(graph::nodes::MemberSelectNode<tarsk2b::event::OutputEvent>);

// The test board in another node's store, and its chip module.
RUVEX_BIND_REMOTE_TYPE(tarsk2bTestboard::PlexaModule);
RUVEX_BIND_REMOTE_TYPE(tarsk2bTestboard::Tarsk2bTestboard);

RUVEX_BIND_FREE_FUNCTION_WITH_TYPES("tarsk2b::validateConfiguration", &tarsk2b::validateConfiguration);
