#pragma once

// Passes on only the events of a chip's output stream whose field of a given
// reflection name holds one of a list of values: each event is judged by the
// field of that name in its own type, and an event whose type has no such
// field does not pass. Until a list is set the node passes everything.

#include <bitset>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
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

// The test of member I of T against a whitelist.
template <class T, std::size_t I, class Members, class W = unsigned char>
std::function<bool(const T&)> memberValidator(const Members& members, const std::vector<W>& whiteList) {
  const auto& member = std::get<I>(members);
  return [&member, allowed = toWhiteList(whiteList)](const T& event) {
    return listed(member.ref(event), allowed);
  };
}

// The test of alternative T by its first member of the given name, or none.
template <class T, class W>
std::function<bool(const T&)> alternativeTest(const std::vector<W>& whiteList, std::string_view memberName) {
  std::function<bool(const T&)> test;
  if constexpr (ruvex::traits::HasMembers<T>) {
    const auto& members = ruvex::MetaHolder<T>::members;
    ruvex::forEachIndexed(members, [&](const auto& member, auto index) {
      if (!test && memberName == member.name)
        test = memberValidator<T, decltype(index)::value>(members, whiteList);
    });
  }
  return test;
}

// The judgement of one event: the alternative it holds is tested by its own
// member of that name. The member is looked up once here, not per event.
template <class Variant, class W = unsigned char>
std::function<bool(const Variant&)> MemberSelectPredicate(const std::vector<W>& whiteList,
                                                          const std::string& memberName) {
  return [&]<class... Alternatives>(std::variant<Alternatives...>*) {
    std::tuple<std::function<bool(const Alternatives&)>...> tests{
        alternativeTest<Alternatives>(whiteList, memberName)...};
    return std::function<bool(const Variant&)>([tests = std::move(tests)](const Variant& event) {
      return std::visit(
          [&](const auto& alternative) {
            const auto& test =
                std::get<std::function<bool(const std::remove_cvref_t<decltype(alternative)>&)>>(tests);
            return test && test(alternative);
          },
          event);
    });
  }(static_cast<Variant*>(nullptr));
}

}  // namespace detail

template <class Variant>
class MemberSelectNode : public vessa::FilterInterface<std::shared_ptr<std::vector<Variant>>,
                                                       std::shared_ptr<std::vector<Variant>>> {
 public:
  using vessa::NodeInterface::addDestination;
  using vessa::NodeInterface::removeDestination;

  ~MemberSelectNode() override { detail::revokeHandleBoxes(this->getInputChannel()); }

  // A missing name (None from Python) names no member: nothing passes.
  void setWhiteList(std::vector<unsigned char> whiteList, const char* memberName) {
    auto selecting =
        detail::MemberSelectPredicate<Variant>(whiteList, memberName != nullptr ? memberName : "");
    std::lock_guard lock(predicateMutex);
    predicate = std::move(selecting);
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
    predicate = passAll;
  }

  // Gathers the passing events of every queued batch into one batch; never
  // waits for input. A step in which nothing passes sends nothing, so an
  // undrained destination does not fill up with empty batches.
  void apply() override {
    std::lock_guard lock(predicateMutex);
    auto selected = std::make_shared<std::vector<Variant>>();
    while (auto batch = this->inputChannel->tryReceive()) {
      for (const auto& event : **batch) {
        if (predicate(event)) selected->push_back(event);
      }
    }
    if (selected->empty()) {
      this->removeExpiredDestinations();
      return;
    }
    this->forwardResult(std::move(selected));
  }

 private:
  static bool passAll(const Variant&) { return true; }

  std::mutex predicateMutex;
  std::function<bool(const Variant&)> predicate = passAll;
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
  static constexpr auto memberFuncs =
      std::make_tuple(method("setWhiteList", &Node::setWhiteList), method("reset", &Node::reset),
                      method("getInputChannel", &Node::getInput),
                      method("addDestination", overload<BoxedPtr>(&Node::addDestination)),
                      method("removeDestination", overload<BoxedPtr>(&Node::removeDestination)));
};
