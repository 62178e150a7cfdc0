#pragma once

#include <functional>
#include <memory>

#include "plexa/PacketBuffer.h"

namespace plexa {

// A packet handler; it takes ownership of the packet.
using pktfunc = std::function<void(std::unique_ptr<PacketBuffer>)>;

}  // namespace plexa
