#include "ruvex/python/PythonNode.h"

#include "ruvex/python/InterpreterLock.h"
#include "ruvex/python/PythonNames.h"
#include "ruvex/remote/RPCFuture.h"
#include "vessa/ForkSafeMutex.h"
#include "vessa/Logger.h"

namespace py = pybind11;

namespace ruvex::python {

namespace {

const vessa::Logger& log() {
  static constinit const vessa::Logger category{"ruvex::python::PythonNode"};
  return category;
}

constinit vessa::ForkSafeMutex singletonMutex{"python node"};
std::shared_ptr<PythonNode> singleton;

}  // namespace

PythonNode::PythonNode(std::string senderEndpoint, std::string requestsEndpoint, std::uint64_t nodeId,
                       py::module_ root)
    : ClientNode(std::move(senderEndpoint), std::move(requestsEndpoint), nodeId),
      module_(root),
      updates_("talvo content updates of node " + std::to_string(nodeId)) {
  // The tasks hold the node by address: the applying thread is stopped before
  // the node goes, and tasks posted after that are dropped.
  dispatcher.setOnResponseMessageCommandCallback(
      StoreCommand::contentUpdate, [post = updates_.poster(), this](std::stringstream& stream) {
        post([this, descriptions = deserializeElement<std::vector<ElementDescription>>(stream)] {
          updateRemoteElements(descriptions);
        });
      });
  dispatcher.setOnResponseMessageCommandCallback(
      StoreCommand::storeClosed, [open = openStores_](std::stringstream& stream) {
        const auto storeId = deserializeElement<std::uint64_t>(stream);
        std::lock_guard lock(open->mutex);
        open->ids.erase(storeId);
      });
}

PythonNode::~PythonNode() {
  updates_.stop();
  std::lock_guard lock(openStores_->mutex);
  openStores_->ids.clear();
}

// Weak: a proxy must not keep the node alive, nor be the last owner that
// takes it down on a thread that holds the interpreter lock.
NodeLink PythonNode::link() { return NodeLink{&channel, weak_from_this()}; }

void PythonNode::openRemoteNode(std::uint64_t storeId, const std::string& name) {
  applyPendingUpdates();
  auto root = py::reinterpret_borrow<py::module_>(module_);
  if (storeId == nodeId()) throw std::runtime_error("Trying to load local store as remote!");
  if (py::hasattr(root, name.c_str()))
    throw std::runtime_error("Trying to use an already taken remote store name!");
  if (remoteModules_.count(storeId) != 0 || opening_.count(storeId) != 0) {
    throw std::runtime_error("Remote store id = " + std::to_string(storeId) + " already bound!");
  }
  // Updates of this store that come while its content is requested were made
  // after the store took this node as an observer: they are held back and
  // applied once the content is bound, never dropped for want of a submodule.
  opening_[storeId];
  bool created = false;
  try {
    std::vector<ElementDescription> content;
    {
      InterpreterReleased released;
      content = awaitStoreContent(channel, storeId, timeLimits().contentRequest);
    }
    applyPendingUpdates();
    py::module_ store = submodule(root, name, "Automatically generated submodule.");
    created = true;
    // A submodule used again keeps the is_open of its earlier open, bound to
    // the open stores of the node that made it: the new function replaces it
    // rather than joining it as an overload, which would never be reached.
    store.add_object("is_open",
                     py::cpp_function(
                         [open = openStores_, storeId]() {
                           // Asked before the lock, which a thread of the
                           // parent may have held as the process forked.
                           if (open->inheritedByFork()) return false;
                           std::lock_guard lock(open->mutex);
                           return open->ids.count(storeId) != 0;
                         },
                         py::name("is_open"), py::scope(store)),
                     true);
    remoteModules_[storeId] = store;
    for (const auto& description : content) Remote::executeBindingRule(store, link(), description);
    std::lock_guard lock(openStores_->mutex);
    openStores_->ids.insert(storeId);
  } catch (...) {
    opening_.erase(storeId);
    remoteModules_.erase(storeId);
    if (created && py::hasattr(root, name.c_str())) py::delattr(root, name.c_str());
    std::lock_guard lock(openStores_->mutex);
    openStores_->ids.erase(storeId);
    throw;
  }
  const std::vector<ElementDescription> heldBack = std::move(opening_[storeId]);
  opening_.erase(storeId);
  updateRemoteElements(heldBack);
}

void PythonNode::closeRemoteNode(const std::string& name) {
  applyPendingUpdates();
  auto root = py::reinterpret_borrow<py::module_>(module_);
  if (!py::hasattr(root, name.c_str())) throw std::runtime_error("Specified name doesen't exists!");
  py::object attribute = root.attr(name.c_str());
  for (auto it = remoteModules_.begin(); it != remoteModules_.end(); ++it) {
    if (it->second.is(attribute)) {
      remoteModules_.erase(it);
      py::delattr(root, name.c_str());
      return;
    }
  }
  throw std::runtime_error("Specified submodule is not a remote store proxy!");
}

void PythonNode::applyPendingUpdates() { updates_.runPending(); }

void PythonNode::updateRemoteElements(const std::vector<ElementDescription>& descriptions) {
  for (const auto& description : descriptions) {
    if (description.status == ElementStatus::listed) continue;
    if (auto opening = opening_.find(description.reference.storeId); opening != opening_.end()) {
      opening->second.push_back(description);
      continue;
    }
    auto store = remoteModules_.find(description.reference.storeId);
    if (store == remoteModules_.end()) continue;
    auto module = py::reinterpret_borrow<py::module_>(store->second);
    try {
      if (description.status == ElementStatus::inserted) {
        Remote::executeBindingRule(module, link(), description);
      } else if (description.status == ElementStatus::removed &&
                 py::hasattr(module, description.name.c_str())) {
        py::delattr(module, description.name.c_str());
      }
    } catch (const std::exception& error) {
      // One element that cannot be mirrored must not stop the others.
      log().error("element " + description.name + " of store " +
                  std::to_string(description.reference.storeId) + " not mirrored: " + error.what());
    }
  }
}

std::shared_ptr<PythonNode> PythonNodeSingleton::current() noexcept {
  std::lock_guard lock(singletonMutex);
  return singleton;
}

std::shared_ptr<PythonNode> PythonNodeSingleton::getInstance() {
  // The end has let the node go: the advice to set one up would not hold.
  refuseOnceTheProcessEnds();
  auto node = current();
  if (!node) throw std::runtime_error("Local node not initialized! Please setup_local_node(...) first!");
  if (node->inheritedByFork()) {
    throw std::runtime_error(
        "The local node was set up before this process forked: it belongs to the parent process. Please "
        "setup_local_node(...) in this process first!");
  }
  return node;
}

void PythonNodeSingleton::setup(std::string senderEndpoint, std::string requestsEndpoint,
                                std::uint64_t nodeId, py::module_ root) {
  // A node built once the end has begun would outlive the end that ends the
  // others, and the interpreter can no longer import what building one needs.
  refuseOnceTheProcessEnds();
  // Not make_shared: its control block destroys the node in place, without
  // the delete that leaves a node inherited by a forked child as it is.
  std::shared_ptr<PythonNode> created(
      new PythonNode(std::move(senderEndpoint), std::move(requestsEndpoint), nodeId, root));
  std::shared_ptr<PythonNode> previous;
  {
    std::lock_guard lock(singletonMutex);
    previous = std::exchange(singleton, std::move(created));
  }
  InterpreterReleased released;
  previous.reset();
}

void PythonNodeSingleton::reset() {
  std::shared_ptr<PythonNode> previous;
  {
    std::lock_guard lock(singletonMutex);
    previous = std::move(singleton);
  }
  InterpreterReleased released;
  previous.reset();
}

void checkSignals() {
  if (PyErr_CheckSignals() != 0) throw py::error_already_set();
}

}  // namespace ruvex::python
