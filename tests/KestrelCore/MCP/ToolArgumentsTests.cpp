/*
 * Checks the typed readers over a JSON tool-argument object. integer takes integral numbers and
 * fraction-free floats that fit in a signed 64-bit value; fractions, out-of-range values, strings,
 * booleans, absent keys and non-object input give nullopt. boolean, string and number each need
 * their own JSON type. nonBlank rejects whitespace-only text but returns other text unchanged,
 * padding included.
 */
#include "KestrelCore/MCP/ToolArguments.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <nlohmann/json.hpp>

namespace Kestrel::ToolArgumentsTests {
namespace {

using nlohmann::json;

TEST(ToolArgumentsTest, TypesDecideAndBoundsAreAdvice) {
  const json arguments = {{"int", 5},        {"float", 5.0},
                          {"fraction", 5.5}, {"big", 18446744073709551615u},
                          {"huge", 1e19},    {"low", -9.2233720368547758e18},
                          {"text", "5"},     {"flag", true}};
  EXPECT_EQ(ToolArguments::integer(arguments, "int"), 5);
  EXPECT_EQ(ToolArguments::integer(arguments, "float"), 5);
  // -9.2233720368547758e18 is exactly -2^63 as a double, so it converts to the int64 minimum; the
  // unsigned 2^64-1 under "big" and 1e19 under "huge" both exceed the int64 maximum.
  EXPECT_EQ(ToolArguments::integer(arguments, "low"), std::numeric_limits<std::int64_t>::min());
  for (const char* absent : {"fraction", "big", "huge", "text", "flag", "missing"}) {
    EXPECT_EQ(ToolArguments::integer(arguments, absent), std::nullopt) << absent;
  }
  EXPECT_EQ(ToolArguments::boolean(arguments, "flag"), true);
  EXPECT_EQ(ToolArguments::boolean(arguments, "int"), std::nullopt);
  EXPECT_EQ(ToolArguments::string(arguments, "text"), "5");
  EXPECT_EQ(ToolArguments::string(arguments, "int"), std::nullopt);
  EXPECT_EQ(ToolArguments::number(arguments, "fraction"), 5.5);
  EXPECT_EQ(ToolArguments::integer(json::array(), "int"), std::nullopt);
  EXPECT_EQ(ToolArguments::nonBlank(std::string(" \n\t")), std::nullopt);
  EXPECT_EQ(ToolArguments::nonBlank(std::string(" a ")), " a ");
}

}  // namespace
}  // namespace Kestrel::ToolArgumentsTests
