#pragma once
// Base64url (RFC 4648 section 5) without padding: the form of tokens that
// travel in paths and query strings.

#include <string>
#include <string_view>

namespace Kestrel::Base64URL {

// 16 bytes give 22 characters, 32 bytes 43.
std::string encodeUnpadded(std::string_view bytes);

}  // namespace Kestrel::Base64URL
