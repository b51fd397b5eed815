#pragma once
// One keyboard combination: a macOS key code with a set of modifiers, shown
// as menus show it (⌥⇧C), drawn as keycaps, and typed with the modifier
// symbols or with words joined by "+" or "-" (cmd+shift+k, ctrl-space).
// JSON: {"keyCode": number, "modifiers": number}, both required.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "KestrelCore/Shortcuts/KeyModifiers.hpp"
#include "KestrelProtocol/Support/Record.hpp"

namespace Kestrel {

struct KeyCombo {
  // A 16-bit key code (KeyCode); a combination holding any other number is
  // refused when written or read.
  std::int64_t keyCode = 0;
  KeyModifiers modifiers;

  std::string keyLabel() const;
  // The modifiers' symbols, then the key's label.
  std::string display() const;
  std::string description() const { return display(); }
  // One cap per modifier symbol, in the order of `display`, then the key's.
  std::vector<std::string> keycaps() const;

  // The combination a text names, or none. Leading modifier symbols come
  // first; the rest is split at "+" and "-" into modifier words and one key
  // name ("⌘shift+k" is ⇧⌘K). A lone character, or a text ending in "+" or
  // "-", is one key name, so "⌘-" is the minus key and "cmd+-" is none.
  static std::optional<KeyCombo> parse(std::string_view text);

  static std::optional<std::string> codingProblem(const KeyCombo& combo);

  KESTREL_RECORD(KeyCombo)
};

}  // namespace Kestrel
