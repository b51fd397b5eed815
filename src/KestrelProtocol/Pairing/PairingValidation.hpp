#pragma once
// Tests of the pair id and relay URL a phone receives from the Mac. Each
// must match as a whole text: a trailing line feed, or anything else after a
// valid prefix, fails.

#include <string_view>

namespace Kestrel::PairingValidation {

// 22 base64url characters ending in A, Q, g or w (16 bytes unpadded), or a
// lower-case 8-4-4-4-12 hexadecimal UUID.
bool isValidPairID(std::string_view text);

// "wss://", a host of letters, digits, dots and hyphens, an optional port of
// one to five digits, and an optional path of letters, digits and "._~/-".
// No user information, query or fragment.
bool isValidRelayURL(std::string_view text);

// True when a byte lies outside A-Z, a-z, 0-9, "-" and "_"; false for the
// empty text.
bool hasNonTokenCharacter(std::string_view text);

}  // namespace Kestrel::PairingValidation
