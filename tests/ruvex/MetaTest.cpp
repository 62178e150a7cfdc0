/*
 * Checks the reflection tables on a small class, Gadget. Specialisations of MetaHolder and
 * MetaFunctionHolder list its members and methods in tuples, and the tests take entries out by
 * position and read, write or call a Gadget through them. Positions therefore matter: reordering a
 * table breaks the std::get and visitAt checks below.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ruvex/Meta.h"

namespace {

struct Base {
  virtual ~Base() = default;
  virtual std::string who() const { return "base"; }
};

struct Gadget : Base {
  int level = 0;
  std::vector<int> history;
  std::string who() const override { return "gadget"; }
  int add(int a, int b) { return level += a + b; }
  // Recording each value in history lets a test tell a call of this setter from a plain write to
  // level.
  void setLevel(const int& value) {
    level = value;
    history.push_back(value);
  }
  int scaled(int factor) const { return level * factor; }
  int scaled(int factor, int offset) const { return level * factor + offset; }
};

std::vector<int> doubled(const Gadget& g) { return {g.level * 2}; }
// Undoes doubled: {20} gives level 10. An odd value loses its half, and an empty vector makes at
// throw.
void fromDoubled(Gadget& g, const std::vector<int>& v) { g.level = v.at(0) / 2; }

}  // namespace

template <>
struct ruvex::MetaHolder<Gadget> {
  // Three ways to register a member: with a setter method, with a pair of converters that present
  // another type, and as a bare pointer that is read and assigned directly.
  static constexpr auto members = std::make_tuple(member("level", &Gadget::level, &Gadget::setLevel),
                                                  member("levelTwice", &Gadget::level, doubled, fromDoubled),
                                                  member("history", &Gadget::history));
  static constexpr auto constructors = std::tuple<Constructor<>>{};
  using bases = BaseClasses<Base>;
};

template <>
struct ruvex::MetaFunctionHolder<Gadget> {
  // who is registered through Base, so calling it on a Gadget tests virtual dispatch. An
  // overloaded name has no single address; constOverload picks one by its parameter types.
  static constexpr auto memberFuncs =
      std::make_tuple(method("add", &Gadget::add), method("who", &Base::who),
                      method("scaled", constOverload<int>(&Gadget::scaled)),
                      method("scaled", constOverload<int, int>(&Gadget::scaled)));
};

namespace {

TEST(Reflection, TablesKeepDeclarationOrder) {
  std::vector<std::string> names;
  ruvex::forEach(ruvex::MetaHolder<Gadget>::members, [&](const auto& m) { names.emplace_back(m.name); });
  EXPECT_EQ(names, (std::vector<std::string>{"level", "levelTwice", "history"}));
  static_assert(ruvex::traits::memberCount<Gadget>() == 3);
  static_assert(ruvex::traits::methodCount<Gadget>() == 4);
  static_assert(ruvex::traits::methodCount<int>() == 0);
  static_assert(!ruvex::traits::Reflected<int>);
}

// Setting level to 5 leaves 5 in history, which only setLevel does. history has no setter, so {1,
// 2} replaces that entry instead of being added to it.
TEST(Reflection, MemberSetGoesThroughTheSetterMethodWhenNamed) {
  Gadget gadget;
  const auto& level = std::get<0>(ruvex::MetaHolder<Gadget>::members);
  level.set(gadget, 5);
  EXPECT_EQ(gadget.history, std::vector<int>{5});
  const auto& history = std::get<2>(ruvex::MetaHolder<Gadget>::members);
  history.set(gadget, {1, 2});
  EXPECT_EQ(gadget.history, (std::vector<int>{1, 2}));
}

TEST(Reflection, ConverterPairPresentsAnotherType) {
  const auto& twice = std::get<1>(ruvex::MetaHolder<Gadget>::members);
  static_assert(std::decay_t<decltype(twice)>::hasConverters);
  static_assert(std::is_same_v<std::decay_t<decltype(twice)>::getter_type, std::vector<int>>);
  Gadget gadget;
  gadget.level = 4;
  EXPECT_EQ(twice.getter(gadget), std::vector<int>{8});
  twice.setter(gadget, {20});
  EXPECT_EQ(gadget.level, 10);
}

// The calls build on each other: add leaves level at 5, so scaled gives 5 * 2 + 1 = 11 and the
// invoker 5 * 3 = 15.
TEST(Reflection, MethodsRunThroughTheObjectIncludingVirtualOverrides) {
  Gadget gadget;
  const auto& table = ruvex::MetaFunctionHolder<Gadget>::memberFuncs;
  EXPECT_EQ(std::get<0>(table).invoke(gadget, std::tuple<int, int>{2, 3}), 5);
  EXPECT_EQ(std::get<1>(table).invoke(gadget, std::tuple<>{}), "gadget");
  EXPECT_EQ(std::get<3>(table).invoke(gadget, std::tuple<int, int>{2, 1}), 11);
  auto invoker = std::get<2>(table).makeInvoker<Gadget>(ruvex::FunctionParams<int>{});
  EXPECT_EQ(invoker(gadget, 3), 15);
}

TEST(Reflection, VisitAtSelectsByRuntimeIndex) {
  const auto& table = ruvex::MetaFunctionHolder<Gadget>::memberFuncs;
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_STREQ(ruvex::visitAt(table, i, [](const auto& entry) { return entry.name; }),
                 i == 0 ? "add" : i == 1 ? "who" : "scaled");
  }
  // Four methods make 4 the first bad index; an empty tuple has no valid index at all, so even 0
  // throws.
  try {
    ruvex::visitAt(table, 4, [](const auto& entry) { return entry.name; });
    FAIL();
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "Tuple index out of range!");
  }
  EXPECT_THROW(ruvex::visitAt(std::tuple<>{}, 0, [](const auto&) {}), std::runtime_error);
}

}  // namespace
