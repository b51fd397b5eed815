#include "KestrelProtocol/Support/UTF8PatternSearch.hpp"

#include <unicode/unistr.h>

#include "KestrelProtocol/Support/UnicodeText.hpp"

namespace Kestrel {

UTF8PatternSearch::UTF8PatternSearch(icu::RegexMatcher& matcher, std::string_view text, std::int32_t timeLimit)
    : matcher_(matcher), text_(text) {
  // The matcher keeps its limit between searches, so every search sets its own.
  matcher_.setTimeLimit(timeLimit, status_);
  utext_ = utext_openUTF8(nullptr, text.data(), static_cast<std::int64_t>(text.size()), &status_);
  if (U_SUCCESS(status_)) matcher_.reset(utext_);
}

bool UTF8PatternSearch::contains(icu::RegexMatcher& matcher, std::string_view text, std::int32_t timeLimit) {
  UTF8PatternSearch search(matcher, text, timeLimit);
  return search.next();
}

namespace {

// The engine's line ends in multi-line mode; CR LF is one.
bool endsLine(char32_t c) {
  return c == U'\n' || c == U'\v' || c == U'\f' || c == U'\r' || c == 0x85 || c == 0x2028 || c == 0x2029;
}

}  // namespace

bool UTF8PatternSearch::containsIndented(icu::RegexMatcher& matcher, std::string_view text, std::string_view word,
                                         std::int32_t timeLimit) {
  UTF8PatternSearch search(matcher, text, timeLimit);
  for (std::size_t at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) {
    // The white space before the word (the engine's \s is White_Space).
    std::size_t runStart = at;
    while (runStart > 0) {
      const std::size_t before = UnicodeText::previousCodePointStart(text, runStart);
      std::size_t next = before;
      if (!UnicodeText::isWhiteSpace(UnicodeText::nextCodePoint(text, next))) break;
      runStart = before;
    }
    if (runStart == at) continue;
    // Its first line start: the text's start, or after its first line end.
    std::size_t lineStart = runStart == 0 ? 0 : std::string_view::npos;
    for (std::size_t i = runStart; lineStart == std::string_view::npos && i < at;) {
      const char32_t c = UnicodeText::nextCodePoint(text, i);
      if (!endsLine(c)) continue;
      if (c == U'\r' && i < text.size() && text[i] == '\n') ++i;
      lineStart = i;
    }
    if (lineStart == std::string_view::npos || lineStart >= at) continue;
    if (search.matchesAt(lineStart, text.size())) return true;
    if (search.gaveUp()) return false;
  }
  return false;
}

UTF8PatternSearch::~UTF8PatternSearch() {
  // The matcher lives on with the thread; it must not keep a view of text
  // that is about to go.
  static const icu::UnicodeString nothing;
  matcher_.useTransparentBounds(false);
  matcher_.reset(nothing);
  if (utext_ != nullptr) utext_close(utext_);
}

bool UTF8PatternSearch::next() {
  if (U_FAILURE(status_)) return false;
  const bool found = matcher_.find(status_);
  return found && U_SUCCESS(status_);
}

bool UTF8PatternSearch::atStart() {
  if (U_FAILURE(status_)) return false;
  const bool found = matcher_.lookingAt(status_);
  return found && U_SUCCESS(status_);
}

bool UTF8PatternSearch::matchesAt(std::size_t begin, std::size_t end) { return searchIn(begin, end, true); }

bool UTF8PatternSearch::findIn(std::size_t begin, std::size_t end) { return searchIn(begin, end, false); }

bool UTF8PatternSearch::searchIn(std::size_t begin, std::size_t end, bool anchored) {
  if (U_FAILURE(status_)) return false;
  matcher_.useTransparentBounds(true);
  matcher_.region(static_cast<std::int64_t>(begin), static_cast<std::int64_t>(end), status_);
  const bool found = anchored ? matcher_.lookingAt(status_) : matcher_.find(status_);
  return found && U_SUCCESS(status_);
}

std::optional<std::string_view> UTF8PatternSearch::group(std::int32_t index) const {
  const std::int64_t from = matcher_.start64(index, status_);
  const std::int64_t to = matcher_.end64(index, status_);
  if (U_FAILURE(status_) || from < 0 || to < from) return std::nullopt;
  return text_.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
}

}  // namespace Kestrel
