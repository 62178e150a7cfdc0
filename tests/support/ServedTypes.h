#pragma once

// Small served types for node and dispatch tests: a counter at the root that
// holds a child, which holds a grandchild, with methods of every served shape
// (with and without result, reference parameters, held resources, a property
// reached through a getter, a method that throws, and methods that insert into
// and erase from the store they live in).

#include <chrono>
#include <cstdint>
#include <thread>
#include <stdexcept>
#include <string>
#include <vector>

#include "ruvex/Meta.h"
#include "ruvex/Store.h"

namespace testtypes {

// A plain record: served member by member or as a whole.
struct Settings {
  std::int32_t gain = 1;
  std::string label = "default";
  std::vector<double> weights;
  bool operator==(const Settings&) const = default;
};

struct Grandchild {
  std::vector<double> values{1.0, 2.0};
  std::string hello(const std::string& who) const { return "hello " + who; }
  std::vector<double>& samples() { return values; }
  const std::vector<double>& constSamples() const { return values; }
  Grandchild& self() { return *this; }
};

struct Child {
  Grandchild grandchild;
  std::int32_t bumps = 0;
  Grandchild& getGrandchild() { return grandchild; }
  std::int32_t bump(std::int32_t by) { return bumps += by; }
};

struct Counter {
  std::uint64_t total = 0;
  std::vector<Child> children = std::vector<Child>(3);
  std::vector<double> history;
  Settings settings;
  ruvex::Store* store = nullptr;
  int* destroyed = nullptr;

  ~Counter() {
    if (destroyed != nullptr) ++*destroyed;
  }

  std::uint64_t add(std::uint32_t a, std::uint32_t b) { return total += a + b; }
  void reset() { total = 0; }
  bool isEmpty() const { return total == 0; }
  std::string fail(const std::string& text) { throw std::runtime_error(text); }
  Child& getChild() { return children[0]; }
  Child& childAt(std::uint8_t index) { return children.at(index); }
  std::vector<double>& getHistory() { return history; }
  std::uint64_t total_() const { return total; }
  // Receives the decoded copy; what it changes does not travel back.
  std::size_t clearGiven(std::vector<double>& values) {
    const std::size_t n = values.size();
    values.clear();
    return n;
  }
  std::uint64_t spawn(const std::string& name) {
    return store->emplace<Counter>(name).objId;
  }
  bool drop(std::uint64_t objId) { return store->erase({store->id(), objId}); }
  Settings& getSettings() { return settings; }
  void hold(std::uint32_t milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }
  void describe(const std::string&) {}
};

}  // namespace testtypes

template <>
struct ruvex::MetaFunctionHolder<testtypes::Grandchild> {
  using G = testtypes::Grandchild;
  static constexpr auto memberFuncs = std::make_tuple(method("hello", &G::hello), method("samples", &G::samples),
                                                      method("constSamples", &G::constSamples), method("self", &G::self));
};

template <>
struct ruvex::MetaFunctionHolder<testtypes::Child> {
  using C = testtypes::Child;
  static constexpr auto memberFuncs =
      std::make_tuple(method("getGrandchild", &C::getGrandchild), method("bump", &C::bump));
};

template <>
struct ruvex::MetaFunctionHolder<testtypes::Counter> {
  using C = testtypes::Counter;
  static constexpr auto memberFuncs = std::make_tuple(
      method("add", &C::add), method("reset", &C::reset), method("isEmpty", &C::isEmpty),
      method("fail", &C::fail), method("getChild", &C::getChild), method("childAt", &C::childAt),
      method("getHistory", &C::getHistory), method("total", &C::total_), method("clearGiven", &C::clearGiven),
      method("spawn", &C::spawn), method("drop", &C::drop), method("getSettings", &C::getSettings),
      method("hold", &C::hold), method("describe", &C::describe));
};

template <>
struct ruvex::MetaHolder<testtypes::Settings> {
  using S = testtypes::Settings;
  static constexpr auto members =
      std::make_tuple(member("gain", &S::gain), member("label", &S::label), member("weights", &S::weights));
};

namespace testtypes::index {
// Method positions of Counter, Child and Grandchild.
enum Counter : std::uint64_t {
  add, reset, isEmpty, fail, getChild, childAt, getHistory, total, clearGiven, spawn, drop, getSettings, hold,
  describe, count
};
enum Child : std::uint64_t { getGrandchild, bump };
enum Grandchild : std::uint64_t { hello, samples, constSamples, self };
}  // namespace testtypes::index
