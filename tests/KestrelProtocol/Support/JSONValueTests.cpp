/*
 * Checks JSONValue, a view of one parsed value that is reached only inside the callback
 * JSONValue::read calls with the root. Scalars report their kind and value, and integers above the
 * int64 maximum become largeInteger. Containers are walked with forEachItem and forEachMember,
 * which return false on the wrong kind. Walks must keep order across more entries than one batch
 * holds, even with nested containers in between.
 */
#include "KestrelProtocol/Internal/JSONValue.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace Kestrel::JSONValueTests {
namespace {

using Kind = JSONValue::Kind;

// Adapts a std::function to read's plain callback-plus-context form. Its address goes through the
// void* context, and the captureless lambda casts it back. The const_cast only fits the void*
// parameter, and the callback treats the target as const again.
void withRoot(const std::string& json, const std::function<void(const JSONValue&)>& use) {
  JSONValue::read(
      json, [](const JSONValue& root, void* context) { (*static_cast<const std::function<void(const JSONValue&)>*>(context))(root); },
      const_cast<void*>(static_cast<const void*>(&use)));
}

TEST(JSONValue, ScalarsCarryTheirKindAndValue) {
  struct Case {
    std::string json;
    Kind kind;
    std::function<bool(const JSONValue&)> holds;
  };
  // Accessors of another kind give a zero value rather than failing: integer() of a largeInteger
  // is 0, text() of an array is empty, and number() of an object is 0. The int64 maximum stays
  // integer and one more becomes largeInteger. 3.0 is a number because of its decimal point.
  const std::vector<Case> cases = {
      {"null", Kind::null, [](const JSONValue&) { return true; }},
      {"true", Kind::boolean, [](const JSONValue& v) { return v.boolean(); }},
      {"false", Kind::boolean, [](const JSONValue& v) { return !v.boolean(); }},
      {"-42", Kind::integer, [](const JSONValue& v) { return v.integer() == -42; }},
      {"9223372036854775807", Kind::integer,
       [](const JSONValue& v) { return v.integer() == std::numeric_limits<std::int64_t>::max(); }},
      {"9223372036854775808", Kind::largeInteger,
       [](const JSONValue& v) { return v.largeInteger() == 9223372036854775808ULL && v.integer() == 0; }},
      {"3.0", Kind::number, [](const JSONValue& v) { return v.number() == 3.0; }},
      {"-2.5e-3", Kind::number, [](const JSONValue& v) { return v.number() == -2.5e-3; }},
      {R"("a\"b\u00e9")", Kind::string, [](const JSONValue& v) { return v.text() == "a\"b\u00e9"; }},
      {R"("")", Kind::string, [](const JSONValue& v) { return v.text().empty(); }},
      {"[]", Kind::array, [](const JSONValue& v) { return v.sizeHint() == 0 && v.text().empty(); }},
      {R"({"a":1})", Kind::object, [](const JSONValue& v) { return v.sizeHint() == 1 && v.number() == 0; }},
  };
  for (const Case& c : cases) {
    withRoot(c.json, [&](const JSONValue& root) {
      EXPECT_EQ(root.kind(), c.kind) << c.json;
      EXPECT_TRUE(c.holds(root)) << c.json;
    });
  }
}

TEST(JSONValue, ContainersReadWholeAcrossBatches) {
  // More items and members than one batch holds, with nested containers in
  // between, so a cursor that loses its place shows.
  std::string array = "[";
  std::string object = "{";
  // Items with i % 7 == 3 become [i,[{}]] and members with i % 5 == 1 become objects, so nested
  // containers are spread among the 40 entries.
  for (int i = 0; i < 40; ++i) {
    if (i > 0) {
      array += ",";
      object += ",";
    }
    // The nested array keeps i as its first item, so the flattened values must still read 0 to 39.
    array += i % 7 == 3 ? "[" + std::to_string(i) + ",[{}]]" : std::to_string(i);
    object += "\"k" + std::to_string(i) + "\":" + (i % 5 == 1 ? R"({"x":[1,2]})" : std::to_string(i));
  }
  array += "]";
  object += "}";

  withRoot(array, [](const JSONValue& root) {
    EXPECT_EQ(root.sizeHint(), 40u);
    std::vector<std::int64_t> seen;
    // On an array forEachItem returns true and passes indexes from 0 with no gaps.
    EXPECT_TRUE(root.forEachItem([&](std::size_t index, const JSONValue& item) {
      EXPECT_EQ(index, seen.size());
      if (item.kind() == Kind::array) {
        // Keeps only item 0 of a nested array; its later items are walked and ignored.
        item.forEachItem([&](std::size_t inner, const JSONValue& first) {
          if (inner == 0) seen.push_back(first.integer());
        });
      } else {
        seen.push_back(item.integer());
      }
    }));
    ASSERT_EQ(seen.size(), 40u);
    for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], static_cast<std::int64_t>(i));
    // forEachMember on an array returns false and never calls its body.
    EXPECT_FALSE(root.forEachMember([](std::string_view, const JSONValue&) { ADD_FAILURE(); }));
  });

  withRoot(object, [](const JSONValue& root) {
    std::vector<std::pair<std::string, Kind>> seen;
    // Members must arrive in document order, each with its own kind.
    EXPECT_TRUE(root.forEachMember(
        [&](std::string_view key, const JSONValue& value) { seen.emplace_back(std::string(key), value.kind()); }));
    ASSERT_EQ(seen.size(), 40u);
    for (std::size_t i = 0; i < seen.size(); ++i) {
      EXPECT_EQ(seen[i].first, "k" + std::to_string(i));
      EXPECT_EQ(seen[i].second, i % 5 == 1 ? Kind::object : Kind::integer);
    }
    EXPECT_FALSE(root.forEachItem([](std::size_t, const JSONValue&) { ADD_FAILURE(); }));
  });

  // A string is neither kind of container, so both walks return false and sizeHint is 0.
  withRoot("\"text\"", [](const JSONValue& root) {
    EXPECT_FALSE(root.forEachItem([](std::size_t, const JSONValue&) { ADD_FAILURE(); }));
    EXPECT_FALSE(root.forEachMember([](std::string_view, const JSONValue&) { ADD_FAILURE(); }));
    EXPECT_EQ(root.sizeHint(), 0u);
  });
}

}  // namespace
}  // namespace Kestrel::JSONValueTests
