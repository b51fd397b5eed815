/*
 * Gives the modifier set its menu text, hash and JSON number, each taken from the raw value alone,
 * so sets with the same bits compare, hash and encode alike.
 */
#include "KestrelCore/Shortcuts/KeyModifiers.hpp"

#include <array>

#include "KestrelProtocol/Internal/RecordCoding.hpp"

namespace Kestrel {

std::string KeyModifiers::symbols() const {
  struct Symbol {
    KeyModifiers member;
    std::string_view text;
  };
  // Raw value 12 (shift and command) gives "⇧⌘"; other bits add no symbol.
  static constexpr std::array<Symbol, 4> inMenuOrder = {
      {{control, "⌃"}, {option, "⌥"}, {shift, "⇧"}, {command, "⌘"}}};
  std::string text;
  for (const Symbol& symbol : inMenuOrder) {
    if (contains(symbol.member)) text += symbol.text;
  }
  return text;
}

std::size_t KeyModifiers::hashValue() const {
  Hasher hasher;
  hasher.combine(static_cast<std::uint64_t>(rawValue_));
  return hasher.finish();
}

void KeyModifiers::encodeJSON(JSONWriter& writer) const { writer.integer(rawValue_); }

KeyModifiers KeyModifiers::decodeJSON(const JSONNode& node) {
  // The integer is taken as it stands, extra bits included.
  return KeyModifiers(Coding::decodeValue<std::int64_t>(node.element));
}

}  // namespace Kestrel
