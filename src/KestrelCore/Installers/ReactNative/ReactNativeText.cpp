/*
 * Escapes text byte by byte, once for a literal inside a regular expression and once for the
 * inside of a JSON string literal.
 */
#include "KestrelCore/Installers/ReactNative/ReactNativeText.hpp"

#include <nlohmann/json.hpp>

namespace Kestrel::ReactNativeText {

std::string patternLiteral(std::string_view text) {
  std::string literal;
  literal.reserve(text.size() * 2);
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // Bytes from 0x80 up are left bare so UTF-8 sequences stay whole; everything else that is not
    // a letter or digit gets a backslash, so "a.b" becomes "a\.b".
    const bool plain = byte >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!plain) literal += '\\';
    literal += c;
  }
  return literal;
}

std::string jsonStringContent(std::string_view text) {
  const std::string quoted =
      nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return quoted.substr(1, quoted.size() - 2);
}

}  // namespace Kestrel::ReactNativeText
