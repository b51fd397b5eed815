/*
 * Pins the property table and AnalyticsValue. For properties it checks the count, that wire names
 * round-trip, the kind and maximum each property is given, which shared word sets those kinds
 * point to, and the order of the context properties. For AnalyticsValue it checks which case each
 * C++ literal lands in, equality and hashing across cases, and conversion from untyped JSON with
 * the reverse trip through any().
 */
#include <gtest/gtest.h>

#include <cctype>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <unordered_set>

#include "KestrelCore/Analytics/AnalyticsProperty.hpp"
#include "KestrelCore/Analytics/AnalyticsValue.hpp"

namespace Kestrel::AnalyticsPropertyTests {
namespace {

using P = AnalyticsProperty;
using K = AnalyticsPropertyKind::Case;
namespace V = AnalyticsVocabulary;

TEST(AnalyticsProperty, WireNamesAreUniqueAndMapBack) {
  // ASSERT makes a changed property count fail before the per-property checks.
  ASSERT_EQ(AnalyticsProperties::allCases().size(), 125u);
  std::set<std::string_view> wires;
  for (const auto property : AnalyticsProperties::allCases()) {
    EXPECT_TRUE(wires.insert(rawValue(property)).second) << rawValue(property);
    EXPECT_EQ(AnalyticsProperties::fromWireName(rawValue(property)), property);
  }
  // The property named place goes on the wire as "where", so "place" itself is not a wire name.
  // Lookups are exact, with no trimming and no case folding.
  EXPECT_EQ(AnalyticsProperties::fromWireName("where"), P::place);
  EXPECT_EQ(AnalyticsProperties::fromWireName("place"), std::nullopt);
  EXPECT_EQ(AnalyticsProperties::fromWireName("age_first_s"), P::ageFirstSeconds);
  EXPECT_EQ(AnalyticsProperties::fromWireName("age_last_s"), P::ageLastSeconds);
  EXPECT_EQ(AnalyticsProperties::fromWireName(" arch"), std::nullopt);
  EXPECT_EQ(AnalyticsProperties::fromWireName("Arch"), std::nullopt);
}

TEST(AnalyticsProperty, KindsHandOutTheSharedSetsAndMaxima) {
  // kind hands out a reference, and vocabulary() is compared by address. Properties that share a
  // vocabulary therefore share one set object: helperKind with helperKindsSeen, and mode with
  // captureMode.
  const auto& helperKinds = AnalyticsProperties::kind(P::helperKindsSeen);
  EXPECT_EQ(helperKinds.kind, K::tokens);
  EXPECT_EQ(helperKinds.maximum, 6);
  EXPECT_EQ(helperKinds.vocabulary(), &V::helperKinds());
  EXPECT_EQ(AnalyticsProperties::kind(P::helperKind).vocabulary(), &V::helperKinds());
  EXPECT_EQ(AnalyticsProperties::kind(P::mode).vocabulary(), AnalyticsProperties::kind(P::captureMode).vocabulary());
  EXPECT_EQ(AnalyticsProperties::kind(P::sourceKinds).maximum, 8);
  EXPECT_EQ(AnalyticsProperties::kind(P::sourceKinds).vocabulary(), &V::sourceKinds());
  EXPECT_EQ(AnalyticsProperties::kind(P::place).vocabulary(), &V::wheres());
  EXPECT_EQ(AnalyticsProperties::kind(P::buildMs).kind, K::count);
  EXPECT_EQ(AnalyticsProperties::kind(P::buildMs).maximum, 86400000);
  EXPECT_EQ(AnalyticsProperties::kind(P::breadcrumbs).kind, K::lines);
  EXPECT_EQ(AnalyticsProperties::kind(P::breadcrumbs).maximum, 50);
  EXPECT_EQ(AnalyticsProperties::kind(P::errorMessage).kind, K::message);
  EXPECT_EQ(AnalyticsProperties::kind(P::on).kind, K::flag);
}

TEST(AnalyticsProperty, TokenKindsNameSetsAndOnlyTwoSetsServeNone) {
  // A kind has a vocabulary exactly when it is token or tokens. The named sets that no property
  // points to are then exactly iconCauses and uploads.
  std::set<const AnalyticsWordSet*> served;
  for (const auto property : AnalyticsProperties::allCases()) {
    const auto& kind = AnalyticsProperties::kind(property);
    const bool words = kind.kind == K::token || kind.kind == K::tokens;
    EXPECT_EQ(words, kind.vocabulary() != nullptr) << rawValue(property);
    if (words) served.insert(kind.vocabulary());
  }
  std::set<std::string_view> unserved;
  for (const auto& named : V::all()) {
    if (!served.contains(&named.set())) unserved.insert(named.name);
  }
  EXPECT_EQ(unserved, (std::set<std::string_view>{"iconCauses", "uploads"}));
}

TEST(AnalyticsProperty, ContextPropertiesInOrder) {
  // Context properties are listed in this fixed order.
  std::vector<std::string_view> wires;
  for (const auto property : AnalyticsProperties::contextProperties()) wires.push_back(rawValue(property));
  EXPECT_EQ(wires, (std::vector<std::string_view>{"app_version", "app_build", "os_version", "arch", "helper_kinds_seen",
                                                  "quibo_internal", "build_kind"}));
}

TEST(AnalyticsValue, LiteralsLandInTheirOwnCase) {
  using C = AnalyticsValue::Case;
  // A string literal must land in the string case rather than turning into a bool through pointer
  // conversion.
  EXPECT_EQ(AnalyticsValue("yes").valueCase(), C::string);
  EXPECT_EQ(AnalyticsValue(true).valueCase(), C::boolean);
  EXPECT_EQ(AnalyticsValue(1).valueCase(), C::integer);
  // A value needing more than 32 bits still lands in the integer case.
  EXPECT_EQ(AnalyticsValue(std::int64_t{1} << 40).valueCase(), C::integer);
  EXPECT_EQ(AnalyticsValue(std::vector<std::string>{"a"}).valueCase(), C::strings);
  // Equality compares the case as well as the content, and a string list's order counts.
  EXPECT_NE(AnalyticsValue("1"), AnalyticsValue(1));
  EXPECT_NE(AnalyticsValue(true), AnalyticsValue(1));
  EXPECT_NE(AnalyticsValue(std::vector<std::string>{"a", "b"}), AnalyticsValue(std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(AnalyticsValue(std::vector<std::string>{"a", "b"}), AnalyticsValue(std::vector<std::string>{"a", "b"}));
  // Zero, false, the empty string and the empty list are four distinct elements, so hashing and
  // equality keep the cases apart even when the contents look alike.
  const std::unordered_set<AnalyticsValue> values = {AnalyticsValue(0), AnalyticsValue(false), AnalyticsValue(""),
                                                     AnalyticsValue(std::vector<std::string>{})};
  EXPECT_EQ(values.size(), 4u);
}

TEST(AnalyticsValue, UntypedValues) {
  using J = nlohmann::json;
  // Floats are cut toward zero (-2.9 gives -2, 2.9 gives 2). Numbers outside the int64 range, such
  // as the largest uint64 and ±1e19, are refused, as are arrays with a non-string element, objects
  // and null. An empty array becomes an empty string list.
  const struct {
    J input;
    std::optional<AnalyticsValue> expected;
  } cases[] = {
      {J(true), AnalyticsValue(true)},
      {J(1), AnalyticsValue(1)},
      {J(-2.9), AnalyticsValue(-2)},
      {J(2.9), AnalyticsValue(2)},
      {J(9223372036854775807LL), AnalyticsValue(std::int64_t{9223372036854775807LL})},
      {J(18446744073709551615ULL), std::nullopt},
      {J(1e19), std::nullopt},
      {J(-1e19), std::nullopt},
      {J("1"), AnalyticsValue("1")},
      {J::array({"a", "b"}), AnalyticsValue(std::vector<std::string>{"a", "b"})},
      {J::array(), AnalyticsValue(std::vector<std::string>{})},
      {J::array({"a", 1}), std::nullopt},
      {J::object(), std::nullopt},
      {J(), std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AnalyticsValue::fromAny(c.input), c.expected) << c.input.dump();
    // any() must give back the JSON that went in. Float inputs are skipped because the fraction is
    // gone after cutting.
    if (c.expected && !c.input.is_number_float()) {
      EXPECT_EQ(c.expected->any(), c.input);
    }
  }
}

}  // namespace
}  // namespace Kestrel::AnalyticsPropertyTests
