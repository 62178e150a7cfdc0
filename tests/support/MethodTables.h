#pragma once

// The method tables of served classes: a call names its method by position
// in the class's reflection table, so the names in declaration order are the
// wire contract that peers number by. A family's test lists each served
// class's table as literals and compares it with the declaration.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "ruvex/Meta.h"

namespace wirecontract {

using Names = std::vector<std::string>;

// Names of T's reflected methods, by index.
template <class T>
Names methodNames() {
  Names names;
  ruvex::forEach(ruvex::MetaFunctionHolder<T>::memberFuncs,
                 [&names](const auto& method) { names.emplace_back(method.name); });
  return names;
}

struct MethodTable {
  const char* served;  // the class, as the test names it
  Names declared;
  Names expected;
};

inline std::ostream& operator<<(std::ostream& out, const MethodTable& table) { return out << table.served; }

inline std::string servedName(const testing::TestParamInfo<MethodTable>& info) { return info.param.served; }

// Both lists are printed on a mismatch, so a shifted entry shows where.
inline void expectTable(const MethodTable& table) {
  EXPECT_EQ(table.declared, table.expected) << table.served;
}

}  // namespace wirecontract

// A family's suite: one test per served class, named after it.
#define WIRE_CONTRACT_TABLES(suite, ...)                                         \
  class suite : public testing::TestWithParam<::wirecontract::MethodTable> {};   \
  TEST_P(suite, ServedInIndexOrder) { ::wirecontract::expectTable(GetParam()); } \
  INSTANTIATE_TEST_SUITE_P(suite, suite, testing::Values(__VA_ARGS__), ::wirecontract::servedName)
