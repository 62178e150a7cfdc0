#pragma once

// Registered names of node templates over an event type: a prefix and the
// snake-case form of the event type's registered name, so that
// EventCounterSink<ostrel::Event> becomes "EventCounterSink_ostrel_event".

#include <string>

#include "ruvex/Names.h"
#include "ruvex/RegisteredName.h"

namespace graph::nodes::detail {

template <class E>
std::string nodeName(const char* prefix) {
  return prefix + ruvex::snakeCase(ruvex::registeredName<E>());
}

}  // namespace graph::nodes::detail
