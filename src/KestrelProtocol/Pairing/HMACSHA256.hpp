#pragma once
// HMAC-SHA256 (RFC 2104) over bytes; any key length, the empty key too.

#include <string>
#include <string_view>

namespace Kestrel::HMACSHA256 {

// The 32-byte tag.
std::string mac(std::string_view key, std::string_view message);

}  // namespace Kestrel::HMACSHA256
