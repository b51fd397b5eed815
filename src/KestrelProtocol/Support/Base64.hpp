#pragma once
// Standard base64 (RFC 4648 alphabet with "+" and "/", "=" padding).

#include <optional>
#include <string>
#include <string_view>

namespace Kestrel::Base64 {

std::string encode(std::string_view bytes);
// Strict: length a multiple of four, padding only at the end, and no
// character outside the alphabet (white space and line breaks included).
std::optional<std::string> decodeStrict(std::string_view text);

}  // namespace Kestrel::Base64
