#include <unicode/uchar.h>
#include <unicode/uniset.h>

#include <array>
#include <cstdlib>

#include "KestrelCore/SessionDiscovery/ClaudeTranscript.hpp"
#include "KestrelProtocol/Support/CompiledPatterns.hpp"
#include "KestrelProtocol/Support/UTF8PatternSearch.hpp"
#include "KestrelProtocol/Support/UnicodeText.hpp"

namespace Kestrel::ClaudeTranscript {
namespace {

// In the pattern's order of alternatives.
constexpr std::array<std::string_view, 14> fileExtensions = {"swift", "m",   "mm",   "h",    "tsx",  "jsx",        "ts",
                                                             "js",    "kt",  "java", "xml",  "dart", "storyboard", "xib"};

constexpr bool isNameCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '+' || c == '-';
}

const CompiledPatterns& fileNamePatterns() {
  static const CompiledPatterns& set = CompiledPatterns::make(std::array<std::string_view, 1>{fileNamePattern});
  return set;
}

// The word characters of the pattern engine's \b.
const icu::UnicodeSet& wordCharacters() {
  static const icu::UnicodeSet* const set = [] {
    UErrorCode status = U_ZERO_ERROR;
    auto* made = new icu::UnicodeSet(u"[\\p{Alphabetic}\\p{M}\\p{Nd}\\p{Pc}\\u200c\\u200d]", status);
    if (U_FAILURE(status)) std::abort();
    made->freeze();
    return made;
  }();
  return *set;
}

// Whether the engine's \b holds at `at` when a word character stands before
// it: at the end, or before a character that is neither a word character
// nor one the engine passes over (grapheme extenders and format characters).
bool endsWord(std::string_view text, std::size_t at) {
  if (at >= text.size()) return true;
  const unsigned char c = static_cast<unsigned char>(text[at]);
  if (c < 0x80) return !isNameCharacter(static_cast<char>(c)) || c == '+' || c == '-';
  std::size_t index = at;
  const char32_t next = UnicodeText::nextCodePoint(text, index);
  const auto codePoint = static_cast<UChar32>(next);
  if (u_hasBinaryProperty(codePoint, UCHAR_GRAPHEME_EXTEND) || u_charType(codePoint) == U_FORMAT_CHAR) return false;
  return !wordCharacters().contains(codePoint);
}

// The length of the extension after the full stop at `dot` that the
// pattern would take, or 0.
std::size_t extensionAfter(std::string_view text, std::size_t dot) {
  const std::string_view rest = text.substr(dot + 1);
  for (const std::string_view extension : fileExtensions) {
    if (rest.starts_with(extension) && endsWord(text, dot + 1 + extension.size())) return extension.size();
  }
  return 0;
}

}  // namespace

std::vector<std::string> fileNames(std::string_view text) {
  std::vector<std::string> names;
  thread_local CompiledPatterns::Matchers matchers(fileNamePatterns());
  UTF8PatternSearch search(matchers[0], text);

  // A match ends a run of name characters, at a full stop with a usable
  // extension; every start inside a run shares that end. So only runs that
  // pass the test go to the engine, bounded to the run and its extension
  // and seeing beyond for \b, where its first try at a boundary succeeds.
  std::size_t lastEnd = 0;
  for (std::size_t i = 0; i < text.size();) {
    if (!isNameCharacter(text[i])) {
      ++i;
      continue;
    }
    const std::size_t start = i;
    while (i < text.size() && isNameCharacter(text[i])) ++i;
    const std::size_t from = std::max(start, lastEnd);
    if (i == text.size() || text[i] != '.' || from >= i) continue;
    const std::size_t extension = extensionAfter(text, i);
    if (extension == 0) continue;
    if (search.findIn(from, i + 1 + extension)) {
      names.emplace_back(text.substr(search.begin(), search.end() - search.begin()));
      lastEnd = search.end();
    }
    if (search.gaveUp()) break;
  }
  return names;
}

}  // namespace Kestrel::ClaudeTranscript
