#pragma once

// The viewer: a window, a client node with id 3 whose store serves the
// receiver, the plot composer and the splitter, and the render loop. A client
// in another process wires them (see graph::nodes::PlotComposerNode).

#include <cstdint>
#include <string>

namespace visualizer {

inline constexpr const char* defaultPushEndpoint = "tcp://0.0.0.0:33335";
inline constexpr const char* defaultSubscribeEndpoint = "tcp://0.0.0.0:33336";
inline constexpr std::uint64_t viewerNodeId = 3;

// Runs until the window is closed or SIGINT or SIGTERM arrives; the previous
// handlers of both signals are back in place when it returns. Returns 0.
int runVisualizer(const std::string& pushEndpoint, const std::string& subscribeEndpoint);

}  // namespace visualizer
