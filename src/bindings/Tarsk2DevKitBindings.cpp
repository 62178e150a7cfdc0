// The tarsk2 family's module functions and the remote rules of its dev kit:
// the mother board, its daughter board, the chip module and the model.

#include "ruvex/python/Binder.h"
#include "ruvex/python/Local.h"
#include "ruvex/python/Remote.h"
#include "tarsk2/Tarsk2Model.h"
#include "tarsk2/ValidateConfiguration.h"
#include "tarsk2/devkit/Tarsk2DaughterBoard.h"
#include "tarsk2/event/InputWords.h"
#include "tarsk2/event/OutputDecoding.h"
#include "tarsk2/registers/ConfigToEventTranslator.h"

// Gives Python the tarsk2 conversions as free functions, then the remote rules of the board types.
// The functions work in both directions: input events become words and words become events again,
// output words are decoded, and a configuration is turned into events. Each registration pairs a
// name with a function address and the names of its arguments in order, so a changed signature
// needs its list changed too.
RUVEX_BIND_FREE_FUNCTION_NAMED("tarsk2::event::decodeContextSensitiveEventAsReadoutEvent",
                               &tarsk2::event::decodeContextSensitiveEventAsReadoutEvent,
                               ruvex::parameters("event"));
RUVEX_BIND_FREE_FUNCTION_NAMED("tarsk2::event::decodeContextSensitiveEvent",
                               &tarsk2::event::decodeContextSensitiveEvent,
                               ruvex::parameters("event", "request"));
RUVEX_BIND_FREE_FUNCTION_NAMED("tarsk2::event::decodeOutputEvent", &tarsk2::event::decodeOutputEvent,
                               ruvex::parameters("word"));
RUVEX_BIND_FREE_FUNCTION_NAMED("tarsk2::event::encodeInputInterfaceEvents",
                               &tarsk2::event::encodeInputInterfaceEvents, ruvex::parameters("events"));
// The one-event encoder appends to a sink that Python cannot hand over; from
// Python it returns the words.
RUVEX_BIND_FREE_FUNCTION_NAMED("tarsk2::event::encodeInputInterfaceEvent",
                               &tarsk2::event::encodeInputInterfaceEventWords,
                               ruvex::parameters("event", "write_command", "compress", "close_run"));
// Binds the same function as the registration above under a name without a namespace, so both
// names give the same words; keep the two argument lists alike.
RUVEX_BIND_FREE_FUNCTION_NAMED("tarsk2EncodeInputInterfaceEvent",
                               &tarsk2::event::encodeInputInterfaceEventWords,
                               ruvex::parameters("event", "write_command", "compress", "close_run"));
RUVEX_BIND_FREE_FUNCTION_NAMED("tarsk2::event::decodeInputInterfaceEvents",
                               &tarsk2::event::decodeInputInterfaceEvents, ruvex::parameters("words"));
RUVEX_BIND_FREE_FUNCTION_NAMED("tarsk2::event::tarskConfigurationToEvent",
                               &tarsk2::event::tarskConfigurationToEvent, ruvex::parameters("config"));
// The short name is registered bare, as the tarsk and morvic families do:
// its key has no quotes.
RUVEX_PYTHON_REGISTRATION("ruvex_bind_free_function_tarsk2::event::tarskConfigToEvent",
                          [](pybind11::module_& root) {
                            // The step waits until the classes are bound because pybind11 writes a
                            // function's signature when it is defined, and a type without a class
                            // yet would appear there under its C++ name. The capture refers to the
                            // caller's module object, not to this lambda's parameter, so that
                            // object must still exist when the step runs.
                            ruvex::python::Binder::deferUntilClassesBound([&root] {
                              ruvex::python::Local::addFunction(
                                  root, &tarsk2::event::tarskConfigurationToEvent,
                                  "tarsk2::event::tarskConfigToEvent", ruvex::parameters("config"));
                            });
                          });
RUVEX_BIND_FREE_FUNCTION_NAMED("tarsk2::event::assembleRequestToMatchEvents",
                               &tarsk2::event::assembleRequestToMatchEvents,
                               ruvex::parameters("read_back", "batch"));
RUVEX_BIND_FREE_FUNCTION_NAMED("tarsk2::validateConfiguration", &tarsk2::validateConfiguration,
                               ruvex::parameters("config"));

RUVEX_BIND_REMOTE_TYPE(tarsk2::Tarsk2Model);
RUVEX_BIND_REMOTE_TYPE(tarsk2::PlexaModule);
RUVEX_BIND_REMOTE_TYPE(tarsk2::Tarsk2DaughterBoard);
// Each instantiation of the mother board template is a distinct type, so this rule covers only the
// one carrying this daughter board.
RUVEX_BIND_REMOTE_TYPE(motherBoard::MotherBoard<tarsk2::Tarsk2DaughterBoard>);
