/*
 * Pins down what typeName spells for a type and what getTypeInfo returns for it: the name, the
 * kind word in meta and the identity behind type. The expected spellings and numbers are written
 * out literally, so a change to either has to be repeated in these tables. Spelling comes first
 * because TypeInfo prints a name as well; the later tests then cover the kind word, the text form
 * and equality.
 */
#include <gtest/gtest.h>

#include <any>
#include <array>
#include <optional>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include "ruvex/BoxedPtr.h"
#include "ruvex/StoreRef.h"
#include "ruvex/TypeInfo.h"

using ruvex::FunctionParams;
using ruvex::traits::getTypeInfo;
using ruvex::traits::TypeInfo;

namespace device {
// Empty because just its qualified name is tested: the expected text contains device::DeviceInfo,
// so moving it to another namespace changes that text.
struct DeviceInfo {};
}  // namespace device

namespace util::tensor {
// Has one type and one number parameter, so a single name shows both: with std::int8_t and 4 it
// must read util::tensor::Array<signed char, 4>.
template <class T, std::size_t N>
struct Array {};
}  // namespace util::tensor

namespace {

// Both members are views that own nothing, so the characters they point to must outlive the table.
// String literals do.
struct NameCase {
  std::string_view actual;
  std::string_view expected;
};


// Aliases are spelled as the type behind them and default template arguments are dropped, so
// std::string becomes std::basic_string<char>. A space stands before & and *, but none between
// closing angle brackets. The row for std::uint64_t holds where that alias is unsigned long; a
// platform that defines it as unsigned long long needs another text.
TEST(TypeName, SpellsTypesInTheCompilersNotation) {
  const std::vector<NameCase> cases = {
      {typeName<bool>(), "bool"},
      {typeName<char>(), "char"},
      {typeName<signed char>(), "signed char"},
      {typeName<std::int8_t>(), "signed char"},
      {typeName<std::uint8_t>(), "unsigned char"},
      {typeName<short>(), "short"},
      {typeName<unsigned short>(), "unsigned short"},
      {typeName<int>(), "int"},
      {typeName<unsigned int>(), "unsigned int"},
      {typeName<long>(), "long"},
      {typeName<std::uint64_t>(), "unsigned long"},
      {typeName<float>(), "float"},
      {typeName<double>(), "double"},
      {typeName<void>(), "void"},
      {typeName<std::string>(), "std::basic_string<char>"},
      {typeName<const std::string&>(), "const std::basic_string<char> &"},
      {typeName<std::vector<double>&>(), "std::vector<double> &"},
      {typeName<const std::vector<double>&>(), "const std::vector<double> &"},
      {typeName<std::vector<std::vector<short>>>(), "std::vector<std::vector<short>>"},
      {typeName<std::vector<std::tuple<unsigned long, std::string, std::string>>>(),
       "std::vector<std::tuple<unsigned long, std::basic_string<char>, std::basic_string<char>>>"},
      {typeName<std::array<bool, 4>>(), "std::array<bool, 4>"},
      {typeName<std::array<unsigned int, 256>>(), "std::array<unsigned int, 256>"},
      {typeName<std::array<unsigned long, 4>>(), "std::array<unsigned long, 4>"},
      {typeName<std::pair<unsigned short, unsigned short>>(), "std::pair<unsigned short, unsigned short>"},
      {typeName<std::optional<unsigned short>>(), "std::optional<unsigned short>"},
      {typeName<std::variant<int, std::string>>(), "std::variant<int, std::basic_string<char>>"},
      {typeName<const std::any*>(), "const std::any *"},
      {typeName<ruvex::BoxedPtr>(), "ruvex::BoxedPtr"},
      {typeName<ruvex::StoreRef>(), "ruvex::StoreRef"},
      {typeName<FunctionParams<>>(), "ruvex::FunctionParams<>"},
      {typeName<FunctionParams<std::string>>(), "ruvex::FunctionParams<std::basic_string<char>>"},
      {typeName<FunctionParams<const std::vector<unsigned char>&, int>>(),
       "ruvex::FunctionParams<const std::vector<unsigned char> &, int>"},
      {typeName<FunctionParams<const device::DeviceInfo&>>(), "ruvex::FunctionParams<const device::DeviceInfo &>"},
      {typeName<FunctionParams<std::string, ruvex::BoxedPtr>>(),
       "ruvex::FunctionParams<std::basic_string<char>, ruvex::BoxedPtr>"},
      {typeName<util::tensor::Array<std::int8_t, 4>>(), "util::tensor::Array<signed char, 4>"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.actual, c.expected);
}

// A wrong result here stops the build instead of failing at run time, since the body holds just a
// static_assert. It also keeps typeName usable in constant expressions.
TEST(TypeName, IsACompileTimeConstant) {
  static_assert(typeName<unsigned long>() == "unsigned long");
}

// Supplies the enumeration row of the kind table. Its word differs from the one bool, char and
// unsigned long share, although its underlying type is an integer too.
enum class Mode : std::uint8_t { a };

// The word follows the category and not the single type: float and double share one, and so do
// std::string, std::array, BoxedPtr and FunctionParams<>. A reference has its own word, and the
// reference to const differs from the plain one.
TEST(TypeInfo, KindWordsOfEveryDescribedCategory) {
  struct Case {
    TypeInfo info;
    std::uint32_t meta;
  };
  const std::vector<Case> cases = {
      {getTypeInfo<void>(), 65538},
      {getTypeInfo<bool>(), 983048},
      {getTypeInfo<char>(), 983048},
      {getTypeInfo<unsigned long>(), 983048},
      {getTypeInfo<float>(), 983056},
      {getTypeInfo<double>(), 983056},
      {getTypeInfo<Mode>(), 1835072},
      {getTypeInfo<std::string>(), 1573120},
      {getTypeInfo<std::array<unsigned int, 8>>(), 1573120},
      {getTypeInfo<ruvex::BoxedPtr>(), 1573120},
      {getTypeInfo<FunctionParams<>>(), 1573120},
      {getTypeInfo<ruvex::StoreRef&>(), 1053696},
      {getTypeInfo<const std::vector<double>&>(), 9442304},
  };
  // Prints the type's name on a mismatch, because the two numbers alone would not tell which row
  // failed.
  for (const auto& c : cases) EXPECT_EQ(c.info.meta, c.meta) << c.info.name;
}

TEST(TypeInfo, TextForm) {
  EXPECT_EQ(getTypeInfo<unsigned long>()(), "ruvex::traits::TypeInfo {name = unsigned long, meta = 983048}");
  EXPECT_EQ(getTypeInfo<std::string>()(),
            "ruvex::traits::TypeInfo {name = std::basic_string<char>, meta = 1573120}");
  // A default TypeInfo still prints: its name is empty, which leaves nothing between the equals
  // sign and the comma, and its meta is the largest 32-bit value.
  EXPECT_EQ(TypeInfo{}(), "ruvex::traits::TypeInfo {name = , meta = 4294967295}");
}

TEST(TypeInfo, EqualityNeedsIdentityWordAndName) {
  EXPECT_EQ(getTypeInfo<int>(), getTypeInfo<int>());
  EXPECT_NE(getTypeInfo<int>(), getTypeInfo<unsigned int>());
  EXPECT_NE(getTypeInfo<const std::vector<double>&>(), getTypeInfo<std::vector<double>>());
  // The identity ignores const and the reference, so it is equal for these two types. The
  // inequality one line up must therefore come from the word or the name.
  EXPECT_EQ(*getTypeInfo<const std::vector<double>&>().type, *getTypeInfo<std::vector<double>>().type);
  // Here const and the reference sit inside a template argument, which makes two distinct classes,
  // so they are not ignored as they are at the top level.
  EXPECT_NE(getTypeInfo<FunctionParams<const std::string&>>(), getTypeInfo<FunctionParams<std::string>>());
  // A default TypeInfo equals nothing, not even itself. Code that compares with == therefore
  // cannot use one to look for an empty entry.
  const TypeInfo none;
  EXPECT_FALSE(none == none);
  EXPECT_FALSE(none == getTypeInfo<int>());
}

}  // namespace
