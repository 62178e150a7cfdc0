#pragma once

// Passes on only the events of a chip's output stream whose field of a given
// reflection name holds one of a list of values: each event is judged by the
// field of that name in its own type, and an event whose type has no such
// field does not pass. Until a list is set the node passes everything.

#include <array>
#include <bitset>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "graph/nodes/Handles.h"
#include "graph/nodes/RegisteredNames.h"
#include "ruvex/Meta.h"
#include "vessa/FilterInterface.h"

namespace graph::nodes {

namespace detail {

using WhiteList = std::bitset<256>;

inline WhiteList toWhiteList(const std::vector<unsigned char>& values) {
  WhiteList allowed;
  for (const auto value : values) allowed.set(value);
  return allowed;
}

// Whether a member value equals one of the listed values (0 to 255), compared
// as integers: a negative value or one above 255 never matches, a bool
// matches 1 when true and 0 when false. Members of other kinds never match.
template <class Value>
bool listed(const Value& value, const WhiteList& allowed) {
  if constexpr (std::is_same_v<Value, bool>) {
    return allowed.test(value ? 1 : 0);
  } else if constexpr (std::is_integral_v<Value>) {
    if constexpr (std::is_signed_v<Value>) {
      if (value < 0) return false;
    }
    const auto magnitude = static_cast<std::make_unsigned_t<Value>>(value);
    return magnitude < allowed.size() && allowed.test(magnitude);
  } else {
    return false;
  }
}

// Judges events by the member of a given name in the alternative each holds.
// Members are looked up once, when the selector is made; per event the test
// is a comparison of member positions and one look-up in the whitelist, all
// inlined.
template <class Variant>
class MemberSelector {
  static constexpr std::size_t alternatives = std::variant_size_v<Variant>;
  static constexpr int noMember = -1;

 public:
  MemberSelector(const std::vector<unsigned char>& whiteList, std::string_view memberName)
      : allowed(toWhiteList(whiteList)) {
    [&]<std::size_t... K>(std::index_sequence<K...>) {
      ((memberIndex[K] = findMember<std::variant_alternative_t<K, Variant>>(memberName)), ...);
    }
    (std::make_index_sequence<alternatives>{});
  }

  bool operator()(const Variant& event) const {
    bool passes = false;
    [&]<std::size_t... K>(std::index_sequence<K...>) {
      static_cast<void>(
          ((event.index() == K ? (passes = test<K>(*std::get_if<K>(&event)), true) : false) || ...));
    }
    (std::make_index_sequence<alternatives>{});
    return passes;
  }

 private:
  template <class T>
  static int findMember(std::string_view memberName) {
    int found = noMember;
    if constexpr (ruvex::traits::HasMembers<T>) {
      ruvex::forEachIndexed(ruvex::MetaHolder<T>::members, [&](const auto& member, auto index) {
        if (found == noMember && memberName == member.name) found = static_cast<int>(decltype(index)::value);
      });
    }
    return found;
  }

  template <std::size_t K, class T>
  bool test(const T& event) const {
    bool passes = false;
    if constexpr (ruvex::traits::HasMembers<T>) {
      ruvex::forEachIndexed(ruvex::MetaHolder<T>::members, [&](const auto& member, auto index) {
        if (memberIndex[K] == static_cast<int>(decltype(index)::value))
          passes = listed(member.ref(event), allowed);
      });
    }
    return passes;
  }

  std::array<int, alternatives> memberIndex{};
  WhiteList allowed;
};

// The judgement of one event as a function: the alternative it holds is
// tested by its own member of that name.
template <class Variant, class W = unsigned char>
std::function<bool(const Variant&)> MemberSelectPredicate(const std::vector<W>& whiteList,
                                                          const std::string& memberName) {
  return MemberSelector<Variant>(whiteList, memberName);
}

}  // namespace detail

template <class Variant>
class MemberSelectNode : public vessa::FilterInterface<std::shared_ptr<std::vector<Variant>>,
                                                       std::shared_ptr<std::vector<Variant>>> {
 public:
  using vessa::NodeInterface::addDestination;
  using vessa::NodeInterface::removeDestination;

  ~MemberSelectNode() override { detail::revokeHandleBoxes(this->getInputChannel()); }

  // A missing name is refused and the selection in force stays: it would
  // otherwise name no member and silently drop every event.
  void setWhiteList(std::vector<unsigned char> whiteList, const char* memberName) {
    if (memberName == nullptr) throw std::invalid_argument("setWhiteList: the member name is missing");
    detail::MemberSelector<Variant> selecting(whiteList, memberName);
    std::lock_guard lock(predicateMutex);
    selector = std::move(selecting);
  }

  // The forms Python calls: input handles boxed.
  ruvex::BoxedPtr getInput() const noexcept { return detail::boxHandle(this->getInputChannel()); }
  bool addDestination(ruvex::BoxedPtr destination) {
    return addDestination(detail::unboxHandle(destination));
  }
  bool removeDestination(ruvex::BoxedPtr destination) {
    return removeDestination(detail::unboxHandle(destination));
  }

  void reset() {
    std::lock_guard lock(predicateMutex);
    selector.reset();
  }

  // Gathers the passing events of every queued batch into one batch; never
  // waits for input. A step in which nothing passes sends nothing, so an
  // undrained destination does not fill up with empty batches.
  void apply() override {
    std::lock_guard lock(predicateMutex);
    auto selected = std::make_shared<std::vector<Variant>>();
    while (auto batch = this->inputChannel->tryReceive()) {
      if (!selector) {
        selected->insert(selected->end(), (*batch)->begin(), (*batch)->end());
        continue;
      }
      selected->reserve(selected->size() + (*batch)->size());
      for (const auto& event : **batch) {
        if ((*selector)(event)) selected->push_back(event);
      }
    }
    if (selected->empty()) {
      this->removeExpiredDestinations();
      return;
    }
    this->forwardResult(std::move(selected));
  }

 private:
  std::mutex predicateMutex;
  // None passes everything.
  std::optional<detail::MemberSelector<Variant>> selector;
};

}  // namespace graph::nodes

template <class Variant>
struct ruvex::RegisterImplementation<graph::nodes::MemberSelectNode<Variant>> {
  static std::string registerName() {
    return graph::nodes::detail::nodeName<Variant>("graph::nodes::MemberSelect_");
  }
};

template <class Variant>
struct ruvex::MetaHolder<graph::nodes::MemberSelectNode<Variant>> {
  static constexpr auto constructors = std::tuple<Constructor<>>{};
  using bases = BaseClasses<vessa::NodeInterface>;
};

template <class Variant>
struct ruvex::MetaFunctionHolder<graph::nodes::MemberSelectNode<Variant>> {
  using Node = graph::nodes::MemberSelectNode<Variant>;
  static constexpr auto memberFuncs = std::make_tuple(
      method("setWhiteList", &Node::setWhiteList, parameters("white_list", "member_name")),
      method("reset", &Node::reset), method("getInputChannel", &Node::getInput),
      method("addDestination", overload<BoxedPtr>(&Node::addDestination), parameters("destination")),
      method("removeDestination", overload<BoxedPtr>(&Node::removeDestination), parameters("destination")));
};
