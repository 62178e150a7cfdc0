#pragma once

// The interpreter's node: a client node that mirrors remote stores as
// submodules of proxies and keeps them current as elements come and go.
//
// Content updates arrive on the node's receiving thread, which never runs Python:
// it posts them to a Python thread of the node's own, which applies them with
// the interpreter lock held as soon as the lock is free, whatever the other
// Python threads are doing. The node's Python-side state (the submodules and
// their bindings) is touched only with the interpreter lock held.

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
#include "ruvex/python/InterpreterThread.h"
#include "ruvex/python/Remote.h"
#include "vessa/ProcessBound.h"

namespace ruvex::python {

class PythonNode : public ClientNode, public std::enable_shared_from_this<PythonNode> {
 public:
  // Built with the interpreter lock held.
  PythonNode(std::string senderEndpoint, std::string requestsEndpoint, std::uint64_t nodeId,
             pybind11::module_ root);
  ~PythonNode() override;

  void openRemoteNode(std::uint64_t storeId, const std::string& name);
  void closeRemoteNode(const std::string& name);
  void updateRemoteElements(const std::vector<ElementDescription>& descriptions);
  // Applies, on the calling thread, the content updates that arrived and were
  // not applied yet.
  void applyPendingUpdates();

 private:
  NodeLink link();

  // What the receiving thread's store-closed callback and the stores'
  // is_open functions touch; shared with them so that it outlives the node.
  // Bound to the process of its node: in a forked child no store is open
  // through an inherited node, whatever the parent had opened.
  struct OpenStores : vessa::ProcessBound {
    std::mutex mutex;
    std::unordered_set<std::uint64_t> ids;
  };

  pybind11::handle module_;  // not owned: the root module outlives the node
  std::unordered_map<std::uint64_t, pybind11::handle> remoteModules_;  // kept alive by the root's attributes
  // Stores whose content request is under way, with the updates that came
  // for them meanwhile; those follow the content once it is bound.
  std::unordered_map<std::uint64_t, std::vector<ElementDescription>> opening_;
  std::shared_ptr<OpenStores> openStores_ = std::make_shared<OpenStores>();
  // Last, so that it is built after the state its tasks use.
  InterpreterThread updates_;
};

// The one interpreter node of the process. In a forked child the node set up
// before the fork is the parent's: getInstance refuses it, and its
// replacement or the interpreter's end lets it go without destroying it.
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
