// A key combination typed by a user or read from a setting: any text gives a
// combination or none, and a combination's display reads back as itself.

#include <cstdint>

#include "FuzzTarget.hpp"
#include "KestrelCore/Shortcuts/KeyCombo.hpp"

KESTREL_FUZZ_TARGET(KeyComboParse) {
  using namespace Kestrel;
  const auto combo = KeyCombo::parse(data);
  if (!combo) return;
  if (combo->keyCode < 0 || combo->keyCode > 0xFFFF) Fuzz::fail("a key code outside 16 bits");
  if (combo->modifiers.rawValue() & ~std::int64_t{15}) Fuzz::fail("a modifier outside the four");
  if (KeyCombo::parse(combo->display()) != combo) Fuzz::fail("a combination's display does not read back");
}
