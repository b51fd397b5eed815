#include "KestrelCore/Capture/ClipSourceNames.hpp"

#include <algorithm>
#include <vector>

#include "KestrelProtocol/Support/UnicodeText.hpp"

namespace Kestrel::ClipSourceNames {
namespace {

constexpr std::string_view enDashSeparator = " \u2013 ";
constexpr std::string_view hyphenSeparator = " - ";
constexpr std::string_view simulatorSuffix = " (Simulator)";
constexpr std::string_view emulatorTitle = "Android Emulator";
constexpr std::string_view emulatorPrefix = "Android Emulator - ";

// The text after the first occurrence of `needle`, ignoring case, where the
// match starts and ends between characters of `text`: each character is
// folded alone (folding needs no context) and the folded offsets that fall
// between characters are mapped back to the original text.
std::optional<std::string_view> afterFirstIgnoringCase(std::string_view text, std::string_view needle) {
  const std::string foldedNeedle = UnicodeText::caseFolded(needle);
  std::string folded;
  // originalEnd[i]: the offset in `text` where folded offset i ends a character, else npos.
  std::vector<std::size_t> originalEnd(1, 0);
  std::size_t index = 0;
  while (index < text.size()) {
    const std::size_t start = index;
    const char32_t c = UnicodeText::nextCodePoint(text, index);
    if (c >= U'A' && c <= U'Z') {
      folded.push_back(static_cast<char>(c - U'A' + U'a'));
    } else if (c < 0x80) {
      folded.push_back(static_cast<char>(c));
    } else {
      folded += UnicodeText::caseFolded(text.substr(start, index - start));
    }
    originalEnd.resize(folded.size() + 1, std::string_view::npos);
    originalEnd[folded.size()] = index;
  }
  for (std::size_t at = folded.find(foldedNeedle); at != std::string::npos;
       at = folded.find(foldedNeedle, at + 1)) {
    const std::size_t end = at + foldedNeedle.size();
    if (originalEnd[at] != std::string_view::npos && originalEnd[end] != std::string_view::npos) {
      return text.substr(originalEnd[end]);
    }
  }
  return std::nullopt;
}

// Every character of the text is a number, judged as the name key judges
// them (by the first code point of each user-perceived character).
bool allNumbers(std::string_view text) {
  for (const std::string_view cluster : UnicodeText::graphemeClusters(text)) {
    std::size_t index = 0;
    if (!UnicodeText::isNumeric(UnicodeText::nextCodePoint(cluster, index))) return false;
  }
  return true;
}

}  // namespace

std::string deviceName(std::string_view text) {
  std::string_view name = UnicodeText::trimmedWhiteSpace(text);
  if (name.ends_with(simulatorSuffix)) name.remove_suffix(simulatorSuffix.size());
  std::size_t cut = name.find(enDashSeparator);
  if (cut == std::string_view::npos) cut = name.find(hyphenSeparator);
  if (cut != std::string_view::npos) name = name.substr(0, cut);
  return std::string(UnicodeText::trimmedBlanks(name));
}

std::optional<std::string> runtime(std::string_view windowTitle) {
  const std::size_t dash = windowTitle.find(enDashSeparator);
  if (dash == std::string_view::npos) return std::nullopt;
  const std::string_view rest = UnicodeText::trimmedBlanks(windowTitle.substr(dash + enDashSeparator.size()));
  if (rest.empty()) return std::nullopt;
  return std::string(rest);
}

std::optional<std::string> emulatorName(std::string_view windowTitle) {
  const std::string_view trimmed = UnicodeText::trimmedWhiteSpace(windowTitle);
  std::string_view rest = trimmed;
  if (const auto after = afterFirstIgnoringCase(trimmed, emulatorPrefix)) {
    rest = *after;
  } else if (UnicodeText::canonicallyEqual(UnicodeText::caseFolded(trimmed), UnicodeText::caseFolded(emulatorTitle))) {
    return std::nullopt;
  }
  // The console port, as in ":5554".
  if (const std::size_t colon = rest.rfind(':'); colon != std::string_view::npos && allNumbers(rest.substr(colon + 1))) {
    rest = rest.substr(0, colon);
  }
  std::string name(rest);
  std::replace(name.begin(), name.end(), '_', ' ');
  const std::string_view kept = UnicodeText::trimmedBlanks(name);
  if (kept.empty()) return std::nullopt;
  return std::string(kept);
}

bool keysOverlap(std::string_view a, std::string_view b) {
  if (a.empty() || b.empty()) return false;
  return a.find(b) != std::string_view::npos || b.find(a) != std::string_view::npos;
}

bool windowMatchesDevice(std::string_view windowTitle, std::string_view deviceName,
                         const std::optional<std::string>& helperName) {
  const std::string titleKey = key(windowTitle);
  if (keysOverlap(titleKey, key(deviceName))) return true;
  return helperName && keysOverlap(titleKey, key(*helperName));
}

}  // namespace Kestrel::ClipSourceNames
