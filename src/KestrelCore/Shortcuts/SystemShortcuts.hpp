#pragma once
// The combinations macOS itself uses, with what it uses each for: a shortcut
// recorded over one of them still works, but takes it away.

#include <array>
#include <optional>
#include <string_view>

#include "KestrelCore/Shortcuts/KeyCombo.hpp"

namespace Kestrel::SystemShortcuts {

struct Known {
  KeyCombo combo;
  std::string_view name;
};

extern const std::array<Known, 24> known;

// The name of the first known row with the same key and modifiers.
std::optional<std::string_view> name(const KeyCombo& combo);

}  // namespace Kestrel::SystemShortcuts
