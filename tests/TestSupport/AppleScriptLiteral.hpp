#pragma once
// Reading AppleScript string literals back, as AppleScript itself reads
// them, so that tests can check that a text inserted into a script arrives
// unchanged.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Kestrel::TestSupport {

// The literal that starts at `at` (a double quote): its text, with `at` moved
// past the closing quote. None when the literal is not well formed: no
// closing quote, or an escape AppleScript does not know.
inline std::optional<std::string> readAppleScriptLiteral(std::string_view script, std::size_t& at) {
  if (at >= script.size() || script[at] != '"') return std::nullopt;
  std::string text;
  for (std::size_t i = at + 1; i < script.size(); ++i) {
    const char c = script[i];
    if (c == '"') {
      at = i + 1;
      return text;
    }
    if (c != '\\') {
      text += c;
      continue;
    }
    if (++i == script.size()) return std::nullopt;
    switch (script[i]) {
      case '\\': text += '\\'; break;
      case '"': text += '"'; break;
      case 'n': text += '\n'; break;
      case 't': text += '\t'; break;
      case 'r': text += '\r'; break;
      default: return std::nullopt;
    }
  }
  return std::nullopt;
}

// Every literal of a script, in order; a malformed one ends the list with
// none.
inline std::vector<std::optional<std::string>> appleScriptLiterals(std::string_view script) {
  std::vector<std::optional<std::string>> literals;
  std::size_t at = script.find('"');
  while (at != std::string_view::npos) {
    std::optional<std::string> literal = readAppleScriptLiteral(script, at);
    const bool ok = literal.has_value();
    literals.push_back(std::move(literal));
    if (!ok) break;
    at = script.find('"', at);
  }
  return literals;
}

}  // namespace Kestrel::TestSupport
