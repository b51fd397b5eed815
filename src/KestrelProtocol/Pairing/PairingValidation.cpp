/*
 * Checks pair ids and relay URLs with byte classes over ASCII only, so a non-ASCII byte fails
 * every class. Each test consumes the text piece by piece and passes only when nothing is left.
 */
#include "KestrelProtocol/Pairing/PairingValidation.hpp"

#include <cstddef>

namespace Kestrel::PairingValidation {
namespace {

constexpr bool isDigit(char c) { return c >= '0' && c <= '9'; }
constexpr bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
constexpr bool isLowerHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f'); }
constexpr bool isTokenByte(char c) { return isLetter(c) || isDigit(c) || c == '-' || c == '_'; }
constexpr bool isHostByte(char c) { return isLetter(c) || isDigit(c) || c == '.' || c == '-'; }
constexpr bool isPathByte(char c) {
  return isLetter(c) || isDigit(c) || c == '.' || c == '_' || c == '~' || c == '/' || c == '-';
}

bool isLowerUUID(std::string_view text) {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
    // Hyphens must sit at offsets 8, 13, 18 and 23, which gives the 8-4-4-4-12 groups; any
    // upper-case hex digit fails.
    if (hyphen ? text[i] != '-' : !isLowerHex(text[i])) return false;
  }
  return true;
}

// The length of the run of bytes at the front of `text` that `accepts`.
template <class Accepts>
std::size_t runLength(std::string_view text, Accepts accepts) {
  std::size_t n = 0;
  while (n < text.size() && accepts(text[n])) ++n;
  return n;
}

}  // namespace

bool hasNonTokenCharacter(std::string_view text) {
  for (char c : text) {
    if (!isTokenByte(c)) return true;
  }
  return false;
}

bool isValidPairID(std::string_view text) {
  if (text.size() == 22 && !hasNonTokenCharacter(text)) {
    const char last = text.back();
    // Sixteen bytes fill 21 characters and two bits of the 22nd, whose low four bits are then
    // zero, leaving only the values 0, 16, 32 and 48.
    return last == 'A' || last == 'Q' || last == 'g' || last == 'w';
  }
  return isLowerUUID(text);
}

bool isValidRelayURL(std::string_view text) {
  constexpr std::string_view scheme = "wss://";
  if (!text.starts_with(scheme)) return false;
  text.remove_prefix(scheme.size());
  const std::size_t host = runLength(text, isHostByte);
  if (host == 0) return false;
  text.remove_prefix(host);
  if (text.starts_with(':')) {
    text.remove_prefix(1);
    const std::size_t port = runLength(text, isDigit);
    // Counts digits, not their value: ":" alone gives 0 and ":123456" gives 6, and both are
    // refused.
    if (port < 1 || port > 5) return false;
    text.remove_prefix(port);
  }
  if (text.starts_with('/')) text.remove_prefix(runLength(text, isPathByte));
  return text.empty();
}

}  // namespace Kestrel::PairingValidation
