#include "ruvex/Store.h"

#include <stdexcept>

namespace ruvex {

Store::Store(MessageChannel& channel, std::uint64_t storeId) : channel_(channel), storeId_(storeId) {}

Store::~Store() {
  std::lock_guard lock(mutex_);
  while (!elements_.empty()) {
    auto newest = std::prev(elements_.end());
    std::unique_ptr<Storable> element = std::move(newest->second);
    elements_.erase(newest);
    element.reset();
  }
}

StoreRef Store::add(std::unique_ptr<Storable> holder) {
  const StoreRef reference{storeId_, nextObjectId_};
  const std::string typeName = holder->getHeldTypeName();
  const std::string name = holder->getHeldName();
  elements_.emplace(nextObjectId_, std::move(holder));
  ++nextObjectId_;
  notifyObservers(reference, typeName, name, ElementStatus::inserted);
  return reference;
}

bool Store::erase(const StoreRef& reference) {
  // The element is destroyed before the lock is released.
  std::lock_guard lock(mutex_);
  return extract(reference) != nullptr;
}

std::unique_ptr<Storable> Store::extract(const StoreRef& reference) {
  if (reference.storeId != storeId_) return nullptr;
  std::lock_guard lock(mutex_);
  auto it = elements_.find(reference.objId);
  if (it == elements_.end()) return nullptr;
  // Observers hear of the removal while the element still exists.
  notifyObservers(reference, it->second->getHeldTypeName(), it->second->getHeldName(),
                  ElementStatus::removed);
  std::unique_ptr<Storable> element = std::move(it->second);
  elements_.erase(it);
  return element;
}

void Store::receiveMsg(messages::Header header, Bytes&& payload) {
  std::lock_guard lock(mutex_);
  auto it = elements_.find(header.reference.objId);
  if (it == elements_.end()) {
    // Mostly a proxy that outlived its element: the element was closed (and
    // perhaps opened again, under a new id).
    throw std::runtime_error("Object id " + std::to_string(header.reference.objId) +
                             " is not held by store " + std::to_string(storeId_) +
                             ": the element is no longer in the hub's store. Open it again and use the fresh "
                             "proxy that opening gives.");
  }
  it->second->receiveMsg(std::move(header), std::move(payload));
}

std::vector<ElementDescription> Store::report() const {
  std::lock_guard lock(mutex_);
  std::vector<ElementDescription> descriptions;
  descriptions.reserve(elements_.size());
  for (const auto& [objId, element] : elements_) {
    descriptions.push_back(
        {{storeId_, objId}, element->getHeldTypeName(), element->getHeldName(), ElementStatus::listed});
  }
  return descriptions;
}

std::uint64_t Store::size() const {
  std::lock_guard lock(mutex_);
  return elements_.size();
}

bool Store::addObserverNode(std::uint64_t nodeId) {
  if (nodeId == storeId_) return false;
  std::lock_guard lock(mutex_);
  return observers_.insert(nodeId).second;
}

bool Store::removeObserverNode(std::uint64_t nodeId) {
  std::lock_guard lock(mutex_);
  return observers_.erase(nodeId) != 0;
}

std::unordered_set<std::uint64_t> Store::getObserverNodes() const {
  std::lock_guard lock(mutex_);
  return observers_;
}

void Store::notifyObservers(const StoreRef& reference, const std::string& typeName, const std::string& name,
                            ElementStatus status) {
  std::lock_guard lock(mutex_);
  if (observers_.empty()) return;
  const std::vector<ElementDescription> described{{reference, typeName, name, status}};
  for (const std::uint64_t observer : observers_) {
    channel_.send(messages::Response{observer, StoreCommand::contentUpdate,
                                     serializeToBuffer(std::string(), described)});
  }
}

void Store::claimName(const std::string& name) {
  std::lock_guard lock(mutex_);
  for (const auto& [objId, element] : elements_) {
    if (element->getHeldName() != name) continue;
    if (!element->heldHasGone()) break;
    // Destroyed under the lock, as erase does: no served call can reach it.
    extract({storeId_, objId});
    return;
  }
  assertNameNotInUse(name);
}

void Store::assertNameNotInUse(const std::string& name) const {
  std::lock_guard lock(mutex_);
  for (const auto& [objId, element] : elements_) {
    if (element->getHeldName() == name) {
      throw std::runtime_error("Name: " + name + " is already used by other element in the store!\n");
    }
  }
}

}  // namespace ruvex
