#pragma once

#include "ruvex/messages/Messages.h"
#include "vessa/Channel.h"

namespace ruvex {

// A node's message channel: every part of a node that wants something sent
// puts it here; the dispatcher thread alone takes it off.
using MessageChannel = vessa::Channel<messages::Message>;

}  // namespace ruvex
