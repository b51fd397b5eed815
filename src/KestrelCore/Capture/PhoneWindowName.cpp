/*
 * Classifies a window by its owning application's lower-cased name, using ordered substring tests.
 * A device hub is the one case decided by the title, through `namesADevice`, which looks for Apple
 * device or system words in the lower-cased text.
 */
#include "KestrelCore/Capture/PhoneWindowName.hpp"

#include <array>
#include <string>

#include "KestrelProtocol/Support/UnicodeText.hpp"

namespace Kestrel::PhoneWindowName {
namespace {

// The trailing space in "ios " requires text after it, so "iOS 18" matches while a bare "iOS" does
// not.
constexpr std::array<std::string_view, 10> deviceWords = {
    "iphone", "ipad", "apple watch", "apple vision", "apple tv", "ios ", "ipados", "watchos", "visionos", "tvos",
};

// Blanks (space separators and tabs) taken out, so "Device Hub" reads as "devicehub".
std::string withoutBlanks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t index = 0;
  while (index < text.size()) {
    const std::size_t start = index;
    const char32_t c = UnicodeText::nextCodePoint(text, index);
    // Only tabs and space separators are removed; other whitespace, such as line breaks, stays.
    if (c != U'\t' && !UnicodeText::isSpaceSeparator(c)) out.append(text.substr(start, index - start));
  }
  return out;
}

}  // namespace

Kind kind(std::string_view owner, std::string_view title) {
  const std::string lower = UnicodeText::lowercased(owner);
  const auto has = [&lower](std::string_view part) { return lower.find(part) != std::string::npos; };
  // The tests run in order, so an owner containing "simulator" is a simulator even if its name
  // also mentions a device hub.
  if (has("simulator")) return Kind::simulator;
  // Because blanks are removed first, both "Device Hub" and "DeviceHub" match.
  if (withoutBlanks(lower).find("devicehub") != std::string::npos) {
    return namesADevice(title) ? Kind::simulator : Kind::other;
  }
  if (has("iphone mirroring")) return Kind::mirroring;
  if (has("qemu") || has("emulator")) return Kind::androidEmulator;
  if (has("scrcpy")) return Kind::scrcpy;
  return Kind::other;
}

bool namesADevice(std::string_view text) {
  const std::string lower = UnicodeText::lowercased(text);
  for (const std::string_view word : deviceWords) {
    if (lower.find(word) != std::string::npos) return true;
  }
  return false;
}

}  // namespace Kestrel::PhoneWindowName
