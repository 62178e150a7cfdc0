#pragma once

// The interpreter's node: a client node that mirrors remote stores as
// submodules of proxies and keeps them current as elements come and go.
//
// Content updates arrive on the dispatcher thread, which never runs Python:
// it queues them and asks the interpreter to apply them (a pending call),
// which it does on its own thread with the interpreter lock held.

#include <pybind11/pybind11.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "ruvex/ElementDescription.h"
#include "ruvex/RuvexNode.h"
#include "ruvex/python/Remote.h"

namespace ruvex::python {

class PythonNode : public ClientNode, public std::enable_shared_from_this<PythonNode> {
 public:
  PythonNode(std::string senderEndpoint, std::string requestsEndpoint, std::uint64_t nodeId,
             pybind11::module_ root);
  ~PythonNode() override;

  void openRemoteNode(std::uint64_t storeId, const std::string& name);
  void closeRemoteNode(const std::string& name);
  void updateRemoteElements(const std::vector<ElementDescription>& descriptions);
  // Applies the content updates that arrived since the last call.
  void applyPendingUpdates();

 private:
  NodeLink link();
  bool isOpen(std::uint64_t storeId);

  // What the dispatcher thread's callbacks touch; shared with them so that it
  // outlives this class's part of the node, which goes before the dispatcher.
  struct SharedState {
    std::mutex mutex;
    std::unordered_set<std::uint64_t> openStores;
    std::mutex updatesMutex;
    std::vector<std::vector<ElementDescription>> pendingUpdates;
  };

  pybind11::handle module_;  // not owned: the root module outlives the node
  std::unordered_map<std::uint64_t, pybind11::handle> remoteModules_;  // kept alive by the root's attributes
  std::shared_ptr<SharedState> state_ = std::make_shared<SharedState>();
};

// The one interpreter node of the process.
class PythonNodeSingleton {
 public:
  static std::shared_ptr<PythonNode> getInstance();
  // Builds the new node, puts it in place, then lets the old one go. Without
  // the interpreter lock: joining the old node's threads may take a moment.
  static void setup(std::string senderEndpoint, std::string requestsEndpoint, std::uint64_t nodeId,
                    pybind11::module_ root);
  static void reset();
  static std::shared_ptr<PythonNode> current() noexcept;
};

// Raises the pending Python exception when a signal handler raised one; for
// waits that run on behalf of a Python call.
void checkSignals();

}  // namespace ruvex::python
