/*
 * Builds comparison keys by lower-casing a name and keeping whole grapheme clusters whose first
 * code point is a letter or number. The emulator test then looks for substrings in that key.
 */
#include "KestrelCore/TicketStore/ClipSourceNames.hpp"

#include "KestrelProtocol/Support/UnicodeText.hpp"

namespace Kestrel::ClipSourceNames {

std::string key(std::string_view name) {
  const std::string lower = UnicodeText::lowercased(name);
  std::string out;
  out.reserve(lower.size());
  for (const std::string_view cluster : UnicodeText::graphemeClusters(lower)) {
    std::size_t index = 0;
    const char32_t first = UnicodeText::nextCodePoint(cluster, index);
    // The whole cluster is kept, so a letter keeps its combining marks.
    if (UnicodeText::isAlphabetic(first) || UnicodeText::isNumeric(first)) out.append(cluster);
  }
  return out;
}

bool isGenericEmulatorName(std::string_view name) {
  const std::string k = key(name);
  const auto contains = [&k](std::string_view part) { return k.find(part) != std::string::npos; };
  // The key has already dropped spaces and punctuation, so "Android SDK built for x86" contains
  // "androidsdk", and "sdk_gphone64" contains "sdkgphone".
  return contains("emulator") || contains("sdkgphone") || k.starts_with("generic") || contains("androidsdk");
}

}  // namespace Kestrel::ClipSourceNames
