#include "ruvex/python/PythonNode.h"

#include <future>
#include <log4cpp/Category.hh>

#include "ruvex/python/PythonNames.h"
#include "ruvex/remote/RPCFuture.h"

namespace py = pybind11;

namespace ruvex::python {

namespace {

log4cpp::Category& log() { return log4cpp::Category::getInstance("ruvex::python::PythonNode"); }

std::mutex singletonMutex;
std::shared_ptr<PythonNode> singleton;

// Runs on the interpreter's main thread with the interpreter lock held.
int applyPendingUpdatesCall(void*) {
  if (auto node = PythonNodeSingleton::current()) {
    try {
      node->applyPendingUpdates();
    } catch (const std::exception& error) {
      log().error(std::string("a content update could not be applied: ") + error.what());
    }
  }
  return 0;
}

}  // namespace

PythonNode::PythonNode(std::string senderEndpoint, std::string requestsEndpoint, std::uint64_t nodeId,
                       py::module_ root)
    : ClientNode(std::move(senderEndpoint), std::move(requestsEndpoint), nodeId), module_(root) {
  dispatcher.setOnResponseMessageCommandCallback(
      StoreCommand::contentUpdate, [state = state_](std::stringstream& stream) {
        auto descriptions = deserializeElement<std::vector<ElementDescription>>(stream);
        {
          std::lock_guard lock(state->updatesMutex);
          state->pendingUpdates.push_back(std::move(descriptions));
        }
        Py_AddPendingCall(&applyPendingUpdatesCall, nullptr);
      });
  dispatcher.setOnResponseMessageCommandCallback(
      StoreCommand::storeClosed, [state = state_](std::stringstream& stream) {
        const auto storeId = deserializeElement<std::uint64_t>(stream);
        std::lock_guard lock(state->mutex);
        state->openStores.erase(storeId);
      });
}

PythonNode::~PythonNode() {
  std::lock_guard lock(state_->mutex);
  state_->openStores.clear();
}

NodeLink PythonNode::link() { return NodeLink{&channel, shared_from_this()}; }

bool PythonNode::isOpen(std::uint64_t storeId) {
  std::lock_guard lock(state_->mutex);
  return state_->openStores.count(storeId) != 0;
}

void PythonNode::openRemoteNode(std::uint64_t storeId, const std::string& name) {
  applyPendingUpdates();
  auto root = py::reinterpret_borrow<py::module_>(module_);
  if (storeId == nodeId()) throw std::runtime_error("Trying to load local store as remote!");
  if (py::hasattr(root, name.c_str()))
    throw std::runtime_error("Trying to use an already taken remote store name!");
  if (remoteModules_.count(storeId) != 0) {
    throw std::runtime_error("Remote store id = " + std::to_string(storeId) + " already bound!");
  }
  const auto limit = timeLimits().contentRequest;
  std::vector<ElementDescription> content;
  bool answered = false;
  {
    // A subscription that is still being set up misses what the hub sends
    // meanwhile, so an unanswered request is repeated within the time limit;
    // a store takes a repeated request's sender as one observer.
    py::gil_scoped_release release;
    const auto deadline = messages::Clock::now() + limit;
    std::vector<std::future<std::vector<ElementDescription>>> requests;
    const auto takeAnswer = [&] {
      for (auto& request : requests) {
        if (request.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
          content = request.get();
          return true;
        }
      }
      return false;
    };
    for (auto patience = std::chrono::milliseconds(50); !answered && messages::Clock::now() < deadline;
         patience *= 2) {
      requests.push_back(getStoreContent(channel, storeId, deadline));
      requests.back().wait_until(std::min(deadline, messages::Clock::now() + patience));
      answered = takeAnswer();
    }
  }
  if (!answered) {
    throw std::runtime_error("Store with ID: " + std::to_string(storeId) + " timed out on content request");
  }
  try {
    py::module_ store = submodule(root, name, "Automatically generated submodule.");
    store.def("is_open", [weak = weak_from_this(), storeId]() {
      auto node = weak.lock();
      return node != nullptr && node->isOpen(storeId);
    });
    remoteModules_[storeId] = store;
    for (const auto& description : content) Remote::executeBindingRule(store, link(), description);
    std::lock_guard lock(state_->mutex);
    state_->openStores.insert(storeId);
  } catch (...) {
    if (py::hasattr(root, name.c_str())) py::delattr(root, name.c_str());
    remoteModules_.erase(storeId);
    std::lock_guard lock(state_->mutex);
    state_->openStores.erase(storeId);
    throw;
  }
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

void PythonNode::applyPendingUpdates() {
  std::vector<std::vector<ElementDescription>> updates;
  {
    std::lock_guard lock(state_->updatesMutex);
    updates.swap(state_->pendingUpdates);
  }
  for (const auto& descriptions : updates) updateRemoteElements(descriptions);
}

void PythonNode::updateRemoteElements(const std::vector<ElementDescription>& descriptions) {
  for (const auto& description : descriptions) {
    auto store = remoteModules_.find(description.reference.storeId);
    if (description.status == ElementStatus::listed || store == remoteModules_.end()) continue;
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
  auto node = current();
  if (!node) throw std::runtime_error("Local node not initialized! Please setup_local_node(...) first!");
  return node;
}

void PythonNodeSingleton::setup(std::string senderEndpoint, std::string requestsEndpoint,
                                std::uint64_t nodeId, py::module_ root) {
  auto created =
      std::make_shared<PythonNode>(std::move(senderEndpoint), std::move(requestsEndpoint), nodeId, root);
  std::shared_ptr<PythonNode> previous;
  {
    std::lock_guard lock(singletonMutex);
    previous = std::exchange(singleton, std::move(created));
  }
  py::gil_scoped_release release;
  previous.reset();
}

void PythonNodeSingleton::reset() {
  std::shared_ptr<PythonNode> previous;
  {
    std::lock_guard lock(singletonMutex);
    previous = std::move(singleton);
  }
  py::gil_scoped_release release;
  previous.reset();
}

void checkSignals() {
  if (PyErr_CheckSignals() != 0) throw py::error_already_set();
}

}  // namespace ruvex::python
