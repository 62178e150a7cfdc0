#pragma once

// The object store of a node: it owns every object the node serves, under a
// name unique within the store and an object id the store assigns. It
// delivers messages to its elements, describes them, and tells its observer
// nodes of every insertion and removal.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <unordered_set>
#include <vector>

#include "ruvex/Departable.h"
#include "ruvex/ElementDescription.h"
#include "ruvex/Invoker.h"
#include "ruvex/MessageChannel.h"
#include "ruvex/RegisteredName.h"
#include "ruvex/messages/Messages.h"

namespace ruvex {

class Storable {
 public:
  virtual ~Storable() = default;
  // Serves one message on the calling thread.
  virtual void receiveMsg(messages::Header header, Bytes&& payload) = 0;
  virtual std::string getHeldTypeName() const = 0;
  virtual std::string getHeldName() const = 0;
  // Whether the held object has gone on its own (see Departable); false for
  // an object that cannot.
  virtual bool heldHasGone() = 0;
};

template <class T>
class StoreHolder final : public Storable {
 public:
  StoreHolder(std::unique_ptr<T> held, MessageChannel& channel, std::string name)
      : held_(std::move(held)), channel_(channel), name_(std::move(name)) {}

  void receiveMsg(messages::Header header, Bytes&& payload) override {
    std::stringstream stream = sstreamFromBuffer(payload);
    invoker::apply<T>(channel_, *held_, std::move(header), stream);
  }
  std::string getHeldTypeName() const override { return registeredName<T>(); }
  std::string getHeldName() const override { return name_; }
  bool heldHasGone() override {
    if constexpr (std::is_base_of_v<Departable, T>) {
      return static_cast<Departable&>(*held_).hasGone();
    } else {
      return false;
    }
  }

  T& held() { return *held_; }

 private:
  std::unique_ptr<T> held_;
  MessageChannel& channel_;
  std::string name_;
};

class Store {
 public:
  Store(MessageChannel& channel, std::uint64_t storeId);
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;
  // Destroys the elements newest first, each taken out of the map before it
  // is destroyed, so that an element's destructor may still use the store.
  ~Store();

  template <class T>
  StoreRef insert(std::string name, std::unique_ptr<T> object) {
    std::lock_guard lock(mutex_);
    assertNameNotInUse(name);
    auto holder = std::make_unique<StoreHolder<T>>(std::move(object), channel_, std::move(name));
    return add(std::move(holder));
  }

  // Inserts as insert does, after claimName: the object takes the name of an
  // element that has gone, and is refused (and destroyed) while one that is
  // still there holds it.
  template <class T>
  StoreRef insertInPlaceOfGone(std::string name, std::unique_ptr<T> object) {
    std::lock_guard lock(mutex_);
    claimName(name);
    return insert(std::move(name), std::move(object));
  }

  template <class T, class... Args>
  StoreRef emplace(std::string name, Args&&... args) {
    return insert(std::move(name), std::make_unique<T>(std::forward<Args>(args)...));
  }

  bool erase(const StoreRef& reference);
  std::unique_ptr<Storable> extract(const StoreRef& reference);

  // Serves a message for one of the elements, under the store lock. A message
  // for an object id the store does not hold is refused with an error.
  void receiveMsg(messages::Header header, Bytes&& payload);

  std::vector<ElementDescription> report() const;
  std::uint64_t size() const;
  std::uint64_t id() const { return storeId_; }

  bool addObserverNode(std::uint64_t nodeId);
  bool removeObserverNode(std::uint64_t nodeId);
  std::unordered_set<std::uint64_t> getObserverNodes() const;
  void notifyObservers(const StoreRef& reference, const std::string& typeName, const std::string& name,
                       ElementStatus status);
  void assertNameNotInUse(const std::string& name) const;
  // Makes the name free for a new element: an element of that name that has
  // gone is removed as erase removes it (observers told, then destroyed); one
  // that is still there keeps the name, and the name is refused as insert
  // refuses it.
  void claimName(const std::string& name);

 private:
  StoreRef add(std::unique_ptr<Storable> holder);

  mutable std::recursive_mutex mutex_;
  MessageChannel& channel_;
  std::uint64_t nextObjectId_ = 0;
  const std::uint64_t storeId_;
  std::unordered_set<std::uint64_t> observers_;
  std::map<std::uint64_t, std::unique_ptr<Storable>> elements_;
};

}  // namespace ruvex
