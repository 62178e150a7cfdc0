#pragma once

#include <zmq.hpp>

#include <string>

namespace testsupport {

// A TCP endpoint on 127.0.0.1 with a port that was free a moment ago.
inline std::string freeEndpoint() {
  zmq::context_t context;
  zmq::socket_t probe(context, zmq::socket_type::pull);
  probe.set(zmq::sockopt::linger, 0);
  probe.bind("tcp://127.0.0.1:*");
  return probe.get(zmq::sockopt::last_endpoint);
}

}  // namespace testsupport
