/*
 * Builds source ids by joining a prefix to a connection id or a window or display number, reads
 * the display number back out of an id, and composes the label and the hash of a source.
 */
#include "KestrelCore/Capture/ClipSource.hpp"

#include <charconv>

#include "KestrelProtocol/Support/Hasher.hpp"
#include "KestrelProtocol/Support/UnicodeText.hpp"

namespace Kestrel {

std::string ClipSource::deviceID(std::string_view connectionID) {
  std::string id(devicePrefix);
  id.append(connectionID);
  return id;
}

std::string ClipSource::windowID(std::uint32_t windowNumber) {
  return std::string(windowPrefix) + std::to_string(windowNumber);
}

std::string ClipSource::displayID(std::uint32_t displayNumber) {
  return std::string(displayPrefix) + std::to_string(displayNumber);
}

// "display:42" gives 42; "display:" and "display:4a" give none. A run of digits too large for 32
// bits makes from_chars fail, so it gives none too.
std::optional<std::uint32_t> ClipSource::displayNumber() const {
  if (!isDisplay()) return std::nullopt;
  const std::string_view rest = std::string_view(id).substr(displayPrefix.size());
  if (rest.empty()) return std::nullopt;
  for (const char c : rest) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  std::uint32_t number = 0;
  const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), number);
  if (error != std::errc{} || end != rest.data() + rest.size()) return std::nullopt;
  return number;
}

std::optional<std::string_view> ClipSource::kindLabel() const {
  switch (kind) {
    case Kind::simulator: return "Simulator";
    case Kind::androidEmulator: return "Android Emulator";
    case Kind::mirrored: return "Mirrored";
    case Kind::phone:
    case Kind::display: return std::nullopt;
  }
  // Reached only by a kind value that matches none of the enumerators.
  return std::nullopt;
}

std::string ClipSource::label() const {
  std::string text = name;
  if (const auto kindText = kindLabel()) {
    // A Simulator named "iPhone 15 Simulator" keeps its name unchanged, while an Android Emulator
    // named "Pixel" becomes "Pixel · Android Emulator".
    if (UnicodeText::caseFolded(name).find(UnicodeText::caseFolded(*kindText)) == std::string::npos) {
      text += " \u00B7 ";
      text += *kindText;
    }
  }
  // An ordinal of 1 or less adds nothing; 3 appends " (3)".
  if (ordinal >= 2) text += " (" + std::to_string(ordinal) + ")";
  return text;
}

// Folds in all five fields that operator== compares, so equal sources hash equal.
std::size_t ClipSource::hashValue() const {
  Hasher hasher;
  hasher.combine(std::hash<std::string>{}(id));
  hasher.combine(std::hash<std::string>{}(name));
  hasher.combine(static_cast<std::uint64_t>(kind));
  hasher.combine(static_cast<std::uint64_t>(platform));
  hasher.combine(static_cast<std::uint64_t>(static_cast<std::int64_t>(ordinal)));
  return hasher.finish();
}

}  // namespace Kestrel
