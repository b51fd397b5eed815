/*
 * Turns a device's model text, OS name and user-given name into one display name, and pulls the
 * bare model identifier back out of a model text. displayName() trims the model and strips the
 * simulator suffix. It then tries in turn the given name, the exact-identifier table, the family
 * parse, Android emulator detection and a platform word, falls back to the model text, and puts
 * the suffix back. display() runs tidy() over that, and DeviceInfo::modelLine() joins display()
 * with rawIdentifier().
 */
#include "KestrelProtocol/Model/DeviceNames.hpp"

#include <cstddef>
#include <unordered_map>
#include <unordered_set>

#include "KestrelProtocol/Model/DeviceInfo.hpp"
#include "KestrelProtocol/Support/UnicodeText.hpp"

namespace Kestrel::DeviceNames {

namespace {

using UnicodeText::nextCodePoint;

// Keys and values are literals, so views into them stay valid for the life of
// the program.
const std::unordered_map<std::string_view, std::string_view>& modelTable() {
  // Lookup is exact and case-sensitive: "iPhone15,2" gives "iPhone 14 Pro", but "iphone15,2" or a
  // text with trailing space finds nothing, so callers trim first.
  static const std::unordered_map<std::string_view, std::string_view> table{
      {"iPhone8,1", "iPhone 6s"},
      {"iPhone8,2", "iPhone 6s Plus"},
      {"iPhone8,4", "iPhone SE (1st generation)"},
      {"iPhone9,1", "iPhone 7"},
      {"iPhone9,2", "iPhone 7 Plus"},
      {"iPhone9,3", "iPhone 7"},
      {"iPhone9,4", "iPhone 7 Plus"},
      {"iPhone10,1", "iPhone 8"},
      {"iPhone10,2", "iPhone 8 Plus"},
      {"iPhone10,3", "iPhone X"},
      {"iPhone10,4", "iPhone 8"},
      {"iPhone10,5", "iPhone 8 Plus"},
      {"iPhone10,6", "iPhone X"},
      {"iPhone11,2", "iPhone XS"},
      {"iPhone11,4", "iPhone XS Max"},
      {"iPhone11,6", "iPhone XS Max"},
      {"iPhone11,8", "iPhone XR"},
      {"iPhone12,1", "iPhone 11"},
      {"iPhone12,3", "iPhone 11 Pro"},
      {"iPhone12,5", "iPhone 11 Pro Max"},
      {"iPhone12,8", "iPhone SE (2nd generation)"},
      {"iPhone13,1", "iPhone 12 mini"},
      {"iPhone13,2", "iPhone 12"},
      {"iPhone13,3", "iPhone 12 Pro"},
      {"iPhone13,4", "iPhone 12 Pro Max"},
      {"iPhone14,2", "iPhone 13 Pro"},
      {"iPhone14,3", "iPhone 13 Pro Max"},
      {"iPhone14,4", "iPhone 13 mini"},
      {"iPhone14,5", "iPhone 13"},
      {"iPhone14,6", "iPhone SE (3rd generation)"},
      {"iPhone14,7", "iPhone 14"},
      {"iPhone14,8", "iPhone 14 Plus"},
      {"iPhone15,2", "iPhone 14 Pro"},
      {"iPhone15,3", "iPhone 14 Pro Max"},
      {"iPhone15,4", "iPhone 15"},
      {"iPhone15,5", "iPhone 15 Plus"},
      {"iPhone16,1", "iPhone 15 Pro"},
      {"iPhone16,2", "iPhone 15 Pro Max"},
      {"iPhone17,1", "iPhone 16 Pro"},
      {"iPhone17,2", "iPhone 16 Pro Max"},
      {"iPhone17,3", "iPhone 16"},
      {"iPhone17,4", "iPhone 16 Plus"},
      {"iPhone17,5", "iPhone 16e"},
      {"iPhone18,1", "iPhone 17 Pro"},
      {"iPhone18,2", "iPhone 17 Pro Max"},
      {"iPhone18,3", "iPhone 17"},
      {"iPhone18,4", "iPhone Air"},
      {"iPhone18,5", "iPhone 17e"},
      {"iPhone19,2", "iPhone 18 Pro"},
      {"iPhone19,3", "iPhone 18 Pro Max"},
      {"iPad5,1", "iPad mini 4"},
      {"iPad5,4", "iPad Air 2"},
      {"iPad6,4", "iPad Pro (9.7-inch)"},
      {"iPad6,8", "iPad Pro (12.9-inch) (1st generation)"},
      {"iPad6,12", "iPad (5th generation)"},
      {"iPad7,1", "iPad Pro (12.9-inch) (2nd generation)"},
      {"iPad7,3", "iPad Pro (10.5-inch)"},
      {"iPad7,6", "iPad (6th generation)"},
      {"iPad7,12", "iPad (7th generation)"},
      {"iPad8,1", "iPad Pro (11-inch) (1st generation)"},
      {"iPad8,5", "iPad Pro (12.9-inch) (3rd generation)"},
      {"iPad8,9", "iPad Pro (11-inch) (2nd generation)"},
      {"iPad8,12", "iPad Pro (12.9-inch) (4th generation)"},
      {"iPad11,1", "iPad mini (5th generation)"},
      {"iPad11,3", "iPad Air (3rd generation)"},
      {"iPad11,7", "iPad (8th generation)"},
      {"iPad12,2", "iPad (9th generation)"},
      {"iPad13,2", "iPad Air (4th generation)"},
      {"iPad13,5", "iPad Pro (11-inch) (3rd generation)"},
      {"iPad13,10", "iPad Pro (12.9-inch) (5th generation)"},
      {"iPad13,17", "iPad Air (5th generation)"},
      {"iPad13,18", "iPad (10th generation)"},
      {"iPad14,1", "iPad mini (6th generation)"},
      {"iPad14,3", "iPad Pro (11-inch) (4th generation)"},
      {"iPad14,4", "iPad Pro (11-inch) (4th generation) (16GB)"},
      {"iPad14,5", "iPad Pro (12.9-inch) (6th generation)"},
      {"iPad14,9", "iPad Air 11-inch (M2)"},
      {"iPad14,11", "iPad Air 13-inch (M2)"},
      {"iPad15,3", "iPad Air 11-inch (M3)"},
      {"iPad15,5", "iPad Air 13-inch (M3)"},
      {"iPad15,7", "iPad (A16)"},
      {"iPad16,2", "iPad mini (A17 Pro)"},
      {"iPad16,4", "iPad Pro 11-inch (M4)"},
      {"iPad16,6", "iPad Pro 13-inch (M4)"},
      {"iPad16,9", "iPad Air 11-inch (M4)"},
      {"iPad16,11", "iPad Air 13-inch (M4)"},
      {"iPad17,2", "iPad Pro 11-inch (M5)"},
      {"iPad17,4", "iPad Pro 13-inch (M5)"},
      {"iPod9,1", "iPod touch (7th generation)"},
  };
  return table;
}

// Model texts that simulators and some Android builds report instead of a
// device model; compared lower-cased.
const std::unordered_set<std::string_view>& genericModels() {
  // Entries are lower case, so the caller lower-cases the model before contains(), as
  // displayName() does.
  static const std::unordered_set<std::string_view> models{"unknown", "x86_64", "arm64", "arm64e", "i386"};
  return models;
}

// True when every code point of `text` is numeric and there is at least one.
bool isAllNumeric(std::string_view text) noexcept {
  // Empty text fails, so family() rejects "iPhone8," and any identifier with no digits before its
  // comma.
  if (text.empty()) return false;
  std::size_t index = 0;
  // The loop ends only because nextCodePoint moves index past each code point it reads.
  while (index < text.size()) {
    if (!UnicodeText::isNumeric(nextCodePoint(text, index))) return false;
  }
  return true;
}

}  // namespace

// Example: "  iPhone\t 15 " gives "iPhone 15". The tab flushes "iPhone", the spaces around it
// flush empty pieces that are dropped, and the space after "15" flushes it behind a single space.
std::string tidy(std::string_view text) {
  std::string out;
  // The result is never longer than the input, as each added space stands for at least one
  // white-space code point.
  out.reserve(text.size());
  std::size_t wordStart = 0;
  std::size_t index = 0;
  // Pieces between white space are copied byte for byte.
  const auto flush = [&](std::size_t wordEnd) {
    // Empty pieces between consecutive white space are skipped, which is what collapses runs and
    // drops leading and trailing space.
    if (wordEnd > wordStart) {
      if (!out.empty()) out += ' ';
      out.append(text.substr(wordStart, wordEnd - wordStart));
    }
  };
  while (index < text.size()) {
    // here marks where the word ends; index has already moved past the white-space code point,
    // however many bytes it spans, and becomes the next word's start.
    const std::size_t here = index;
    if (UnicodeText::isWhiteSpace(nextCodePoint(text, index))) {
      flush(here);
      wordStart = index;
    }
  }
  flush(text.size());
  return out;
}

// The returned view points into the static table's literals and stays valid for the program's
// life.
std::optional<std::string_view> marketingName(std::string_view identifier) {
  const auto& table = modelTable();
  const auto found = table.find(identifier);
  if (found == table.end()) return std::nullopt;
  return found->second;
}

std::optional<std::string_view> family(std::string_view identifier) {
  const std::size_t comma = identifier.find(',');
  if (comma == std::string_view::npos) return std::nullopt;

  std::string_view familyName;
  if (identifier.starts_with("iPhone")) {
    familyName = "iPhone";
  } else if (identifier.starts_with("iPad")) {
    familyName = "iPad";
  } else if (identifier.starts_with("iPod")) {
    familyName = "iPod touch";
  } else {
    return std::nullopt;
  }

  // Whatever sits between the prefix and the first number ("iPadOS17,1") is
  // deliberately not examined; only the generation and variant must be numbers.
  const std::string_view head = identifier.substr(0, comma);
  std::size_t index = 0;
  // Defaults to the end of head, so a head with no numeric code point leaves an empty tail, which
  // isAllNumeric rejects.
  std::size_t firstNumeric = head.size();
  while (index < head.size()) {
    const std::size_t here = index;
    if (UnicodeText::isNumeric(nextCodePoint(head, index))) {
      firstNumeric = here;
      break;
    }
  }
  if (!isAllNumeric(head.substr(firstNumeric))) return std::nullopt;
  // Example: "iPad16,6" has generation "16" and variant "6", both numeric, giving "iPad".
  // "iPhone16,1 (Simulator)" fails here because its variant text is not all numeric, which is why
  // callers strip the suffix first.
  if (!isAllNumeric(identifier.substr(comma + 1))) return std::nullopt;
  return familyName;
}

// Example: "  iPhone16,1 (Simulator) " gives "iPhone16,1"; a model text that family() does not
// accept, such as an Android model, gives nothing.
std::optional<std::string> rawIdentifier(std::string_view model) {
  std::string_view text = UnicodeText::trimmedWhiteSpace(model);
  // Unlike displayName(), nothing is trimmed after the suffix goes: an
  // identifier with stray space before the suffix is not a clean identifier.
  if (text.ends_with(simulatorSuffix)) text.remove_suffix(simulatorSuffix.size());
  if (!family(text)) return std::nullopt;
  return std::string(text);
}

// The whole model is lower-cased first, so every check ignores case; the three find tests match
// anywhere in the text, the two starts_with tests only at its start.
bool isAndroidEmulator(std::string_view model) {
  const std::string lower = UnicodeText::lowercased(model);
  const std::string_view text = lower;
  return text.find("sdk_gphone") != std::string_view::npos || text.find("emulator") != std::string_view::npos ||
         text.starts_with("generic") || text.starts_with("google_sdk") ||
         text.find("android sdk built") != std::string_view::npos;
}

std::string_view platformLabel(std::string_view osName) {
  if (osName == "iPadOS") return "iPad";
  if (osName == "Android") return "Android device";
  // An empty OS name counts as iOS; the comparisons are exact, so "ios" gets "Device".
  if (osName == "iOS" || osName.empty()) return "iPhone";
  return "Device";
}

std::string displayName(std::string_view model, std::string_view osName, const std::optional<std::string>& name) {
  std::string_view trimmedModel = UnicodeText::trimmedWhiteSpace(model);
  std::string_view suffix;
  if (trimmedModel.ends_with(simulatorSuffix)) {
    trimmedModel.remove_suffix(simulatorSuffix.size());
    // Blanks only: a line break before the suffix survives to tidy().
    trimmedModel = UnicodeText::trimmedBlanks(trimmedModel);
    suffix = simulatorSuffix;
  }

  // A non-blank given name wins over every other source, including Android emulator detection.
  if (name) {
    const std::string_view givenName = UnicodeText::trimmedWhiteSpace(*name);
    if (!givenName.empty()) {
      std::string result(givenName);
      // Avoids doubling the suffix. For a non-simulator the suffix is empty, and ends_with of an
      // empty text is true, so nothing is added.
      if (!givenName.ends_with(suffix)) result += suffix;
      return result;
    }
  }

  std::string base;
  // Looked up on the suffix-less model, so "iPhone15,2 (Simulator)" becomes "iPhone 14 Pro" and
  // then "iPhone 14 Pro (Simulator)".
  if (const auto marketing = marketingName(trimmedModel)) {
    base = *marketing;
  } else if (const auto familyName = family(trimmedModel)) {
    base = *familyName;
  } else if (isAndroidEmulator(trimmedModel)) {
    // An emulator is never a simulator, whatever its model text says.
    return "Android emulator";
  } else if (trimmedModel.empty() || genericModels().contains(UnicodeText::lowercased(trimmedModel))) {
    // Example: model "arm64 (Simulator)" with osName "iPadOS" loses its suffix, is found generic,
    // and gives "iPad (Simulator)".
    base = platformLabel(osName);
  } else {
    base = trimmedModel;
  }
  base += suffix;
  return base;
}

std::string display(std::string_view model, std::string_view osName, const std::optional<std::string>& name) {
  // tidy() runs last, so runs of white space inside the given name or model, including a line
  // break kept before the suffix, become single spaces.
  return tidy(displayName(model, osName, name));
}

}  // namespace Kestrel::DeviceNames

namespace Kestrel {

std::string DeviceInfo::displayName() const { return DeviceNames::display(model, osName, name); }

// Example: model "iPhone15,2" gives "iPhone 14 Pro [iPhone15,2]", and its simulator gives "iPhone
// 14 Pro (Simulator) [iPhone15,2]". A model with no identifier gives the display name alone.
std::string DeviceInfo::modelLine() const {
  std::string line = displayName();
  const auto identifier = DeviceNames::rawIdentifier(model);
  // The bracket is left out when it would repeat the line, as when the given name is exactly the
  // identifier.
  if (identifier && line != *identifier) {
    line += " [";
    line += *identifier;
    line += "]";
  }
  return line;
}

}  // namespace Kestrel
