/*
 * Decides whether a running app's id belongs to a project. match trims spaces and tabs from the id
 * and lower-cases it. It then compares the id with the Android ids or with the iOS ids and star
 * patterns, lower-casing each entry as it goes. patternMatches does the wildcard test for the iOS
 * patterns.
 */
#include "KestrelCore/ProjectDetection/AppIdentity.hpp"

#include "KestrelCore/Install/TextHelpers.hpp"
#include "KestrelProtocol/Support/UnicodeText.hpp"

namespace Kestrel {

// Example: pattern "com.*.app*" against "com.acme.app.dev". The prefix "com." matches, leaving
// "acme.app.dev". The middle piece ".app" is found at 4, leaving ".dev". The pieces end up empty,
// so the result is true.
bool AppIdentity::patternMatches(std::string_view pattern, std::string_view id) {
  std::size_t star = pattern.find('*');
  // Without a star, only the exact id matches.
  if (star == std::string_view::npos) return pattern == id;
  const std::string_view first = pattern.substr(0, star);
  if (!id.starts_with(first)) return false;
  std::string_view rest = id.substr(first.size());
  std::string_view pieces = pattern.substr(star + 1);
  // Every piece between two stars takes its first occurrence, so a later
  // piece only ever looks past what the earlier ones used.
  while ((star = pieces.find('*')) != std::string_view::npos) {
    const std::string_view middle = pieces.substr(0, star);
    const std::size_t at = rest.find(middle);
    if (at == std::string_view::npos) return false;
    rest = rest.substr(at + middle.size());
    pieces = pieces.substr(star + 1);
  }
  // A trailing star leaves the pieces empty, so any remainder is accepted. Otherwise the last
  // piece must end the id. It is checked only against what the middle pieces left, so it cannot
  // reuse their characters.
  return pieces.empty() || rest.ends_with(pieces);
}

IdentityMatch AppIdentity::match(const std::optional<std::string>& bundleId, bool isAndroid) const {
  if (!bundleId) return IdentityMatch::unknown;
  const std::string id = UnicodeText::lowercased(trimmedSpacesAndTabs(*bundleId));
  if (id.empty()) return IdentityMatch::unknown;
  if (isAndroid) {
    // With no Android ids known the answer is unknown, not no, even when iOS ids exist.
    if (androidIDs.empty()) return IdentityMatch::unknown;
    for (const std::string& entry : androidIDs) {
      const std::string lowered = UnicodeText::lowercased(entry);
      // A build variant's id carries a suffix after the project's own.
      if (id == lowered || id.starts_with(lowered + ".")) return IdentityMatch::yes;
    }
    return IdentityMatch::no;
  }
  // Android ids play no part for an iOS app.
  if (iosIDs.empty() && iosPatterns.empty()) return IdentityMatch::unknown;
  for (const std::string& entry : iosIDs) {
    if (UnicodeText::lowercased(entry) == id) return IdentityMatch::yes;
  }
  for (const std::string& pattern : iosPatterns) {
    if (patternMatches(UnicodeText::lowercased(pattern), id)) return IdentityMatch::yes;
  }
  return IdentityMatch::no;
}

}  // namespace Kestrel
