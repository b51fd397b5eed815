/*
 * Derives the relay token from the shared key with HKDF, then builds the connect URL by extending
 * the base URL's path with the escaped pair id and setting its query.
 */
#include "KestrelProtocol/Pairing/RelayConnectToken.hpp"

#include <cstdio>

#include "KestrelProtocol/Pairing/Base64URL.hpp"
#include "KestrelProtocol/Pairing/HKDFSHA256.hpp"
#include "KestrelProtocol/Support/URLComponents.hpp"

namespace Kestrel::RelayConnectToken {
namespace {

constexpr bool isUnreservedByte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

// Everything but the unreserved bytes escaped, so that no pair id can add a
// segment, a query or a fragment. Valid pair ids are unreserved throughout.
std::string encodedPathSegment(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (isUnreservedByte(c)) {
      out += c;
      continue;
    }
    char escaped[4];
    // Writes "%" and two upper-case hex digits, so a space becomes "%20"; the four bytes hold
    // those three characters and the terminator.
    std::snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned char>(c));
    out += escaped;
  }
  return out;
}

}  // namespace

std::string make(std::string_view sharedKey, std::string_view pairID) {
  return Base64URL::encodeUnpadded(HKDFSHA256::derive(sharedKey, pairID, info, 32));
}

std::optional<std::string> url(std::string_view relayURL, std::string_view pairID, std::string_view role,
                               std::string_view token) {
  auto components = URLComponents::parse(relayURL);
  if (!components || components->scheme != "wss") return std::nullopt;
  // Only one trailing "/" is dropped: base path "/r/" becomes "/r/P", an empty path becomes "/P",
  // and "/r//" keeps one slash and becomes "/r//P".
  if (components->path.ends_with('/')) components->path.pop_back();
  components->path += '/';
  components->path += encodedPathSegment(pairID);
  components->setQueryItems({{"role", std::string(role)}, {"token", std::string(token)}});
  return components->string();
}

}  // namespace Kestrel::RelayConnectToken
