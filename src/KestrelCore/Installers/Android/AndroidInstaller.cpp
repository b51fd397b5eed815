#include "KestrelCore/Installers/Android/AndroidInstaller.hpp"

#include "KestrelProtocol/Support/UnicodeText.hpp"

namespace Kestrel {
namespace {

// Past the literal that opens at `at`: its closing quote, or the line feed
// that ends an unterminated one. A backslash escapes the byte after it.
std::size_t endOfLiteral(std::string_view text, std::size_t at) {
  const char quote = text[at];
  std::size_t i = at + 1;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '\\') {
      i += 2;
      continue;
    }
    ++i;
    if (c == quote || c == '\n') break;
  }
  return i < text.size() ? i : text.size();
}

}  // namespace

std::string AndroidInstaller::blankComments(std::string_view text) {
  std::string blanked(text);
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    const bool slashNext = i + 1 < text.size() && c == '/';
    if (c == '"' || c == '\'') {
      i = endOfLiteral(text, i);
    } else if (slashNext && text[i + 1] == '/') {
      while (i < text.size() && text[i] != '\n') blanked[i++] = ' ';
    } else if (slashNext && text[i + 1] == '*') {
      // The close is searched after the opening pair, so "/*/" stays open.
      const std::size_t close = text.find("*/", i + 2);
      const std::size_t end = close == std::string_view::npos ? text.size() : close + 2;
      for (; i < end; ++i) {
        if (text[i] != '\n') blanked[i] = ' ';
      }
    } else {
      ++i;
    }
  }
  return UnicodeText::isValidUTF8(blanked) ? blanked : UnicodeText::scrubbedUTF8(blanked);
}

}  // namespace Kestrel
