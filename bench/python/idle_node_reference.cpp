// What an idle node's waiting costs on this machine at this moment, with none
// of the project's code: the sockets of a hub and of a client connected to it
// on 127.0.0.1, each pair in a ZeroMQ context of its own, and one thread per
// context in receives of at most 100 ms, as a node's receive loop waits, with
// no traffic. bench/python/hub_idle.py runs one beside every batch of cases
// and reads its threads' CPU time in each case's window, so that a case's
// figure can be told from the machine's.
//
// It prints the line "ready" once both threads have started, and ends when its
// standard input closes, so that it never outlives the bench that started it.

#include <pthread.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <thread>
#include <zmq.hpp>

namespace {

constexpr int receiveTimeoutMs = 100;

void receiveForever(zmq::socket_t& socket, const char* name) {
  pthread_setname_np(pthread_self(), name);
  socket.set(zmq::sockopt::rcvtimeo, receiveTimeoutMs);
  for (;;) {
    zmq::message_t frame;
    try {
      (void)socket.recv(frame, zmq::recv_flags::none);
    } catch (const zmq::error_t& error) {
      if (error.num() != EINTR) return;
    }
  }
}

}  // namespace

int main() {
  zmq::context_t hubContext;
  zmq::context_t clientContext;
  zmq::socket_t publisher(hubContext, zmq::socket_type::pub);
  zmq::socket_t puller(hubContext, zmq::socket_type::pull);
  zmq::socket_t subscriber(clientContext, zmq::socket_type::sub);
  zmq::socket_t pusher(clientContext, zmq::socket_type::push);
  for (zmq::socket_t* socket : {&publisher, &puller, &subscriber, &pusher})
    socket->set(zmq::sockopt::linger, 0);
  // Ports the system picks, so that no other process's client can know them.
  publisher.bind("tcp://127.0.0.1:*");
  puller.bind("tcp://127.0.0.1:*");
  subscriber.set(zmq::sockopt::subscribe, "2");
  subscriber.connect(publisher.get(zmq::sockopt::last_endpoint));
  pusher.connect(puller.get(zmq::sockopt::last_endpoint));

  std::thread hubReceiver(receiveForever, std::ref(puller), "ref hub recv");
  std::thread clientReceiver(receiveForever, std::ref(subscriber), "ref client recv");
  std::cout << "ready" << std::endl;
  // Blocks without waking until the bench closes the pipe.
  while (std::getchar() != EOF) {
  }
  // The receive threads never return; the contexts are not torn down.
  std::_Exit(0);
}
