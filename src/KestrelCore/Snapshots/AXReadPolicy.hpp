#pragma once
// The bounds within which the host's accessibility reader copies a Mac app's
// elements, and the one rule for whose value may be read at all. The
// snapshot builder applies the same rule again before it shows a value, so a
// password field's content never reaches a snapshot even when a reader copied
// it.

#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace Kestrel::AXReadPolicy {

inline constexpr int maxText = 200;              // characters of a text attribute
inline constexpr int maxFieldCharacters = 2000;  // characters of a field's value
inline constexpr int maxChildren = 120;          // children per element
inline constexpr int maxDepth = 28;              // levels below a window
inline constexpr int maxElements = 600;          // elements per read
inline constexpr double budget = 0.9;            // seconds of reading

// The roles whose value may be read: the 20 that show one.
const std::set<std::string, std::less<>>& valueRoles();

// False for a password field, whatever its role; otherwise whether the role
// (compared exactly) is a value role.
bool mayReadValue(std::string_view role, const std::optional<std::string>& subrole);

}  // namespace Kestrel::AXReadPolicy
