/*
 * Checks which accessibility elements may have their value read, and how AXNodeData compares.
 */
#include "KestrelCore/Snapshots/AXReadPolicy.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "KestrelCore/Snapshots/AXNodeData.hpp"

namespace Kestrel::AXReadPolicyTests {
namespace {

// Roles and subroles match exactly and case-sensitively: a lowercase secure subrole does not block
// a readable role, and a lowercase role is not readable.
TEST(AXReadPolicy, MayReadValue) {
  struct Case {
    std::string role;
    std::optional<std::string> subrole;
    bool expected;
  };
  const std::vector<Case> cases = {
      {"AXTextField", std::nullopt, true},
      {"AXTextField", "AXSecureTextField", false},
      {"AXStaticText", "AXSecureTextField", false},  // a secure subrole wins over any role
      {"AXButton", "AXSecureTextField", false},
      {"AXButton", std::nullopt, false},
      {"AXStaticText", std::nullopt, true},
      {"axstatictext", std::nullopt, false},
      {"AXCheckBox", "AXSwitch", true},
      {"AXCell", "axsecuretextfield", true},
      {"", std::nullopt, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AXReadPolicy::mayReadValue(c.role, c.subrole), c.expected) << c.role << " " << c.subrole.value_or("-");
  }
  // Pins the number of readable roles, so adding or removing one needs this count changed.
  EXPECT_EQ(AXReadPolicy::valueRoles().size(), 20u);
}

TEST(AXNodeData, EqualityTakesChildrenInOrder) {
  const AXNodeData a{.role = "AXButton", .title = "A"};
  const AXNodeData b{.role = "AXButton", .title = "B"};
  const AXNodeData ab{.role = "AXGroup", .children = {a, b}};
  EXPECT_EQ(ab, (AXNodeData{.role = "AXGroup", .children = {a, b}}));
  EXPECT_NE(ab, (AXNodeData{.role = "AXGroup", .children = {b, a}}));
  // A frame set to an empty Rect differs from no frame at all.
  EXPECT_NE(ab, (AXNodeData{.role = "AXGroup", .frame = Rect{}, .children = {a, b}}));
}

}  // namespace
}  // namespace Kestrel::AXReadPolicyTests
