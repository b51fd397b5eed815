#include "KestrelProtocol/Support/UTF8PatternSearch.hpp"

#include <unicode/unistr.h>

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

UTF8PatternSearch::~UTF8PatternSearch() {
  // The matcher lives on with the thread; it must not keep a view of text
  // that is about to go.
  static const icu::UnicodeString nothing;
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

std::optional<std::string_view> UTF8PatternSearch::group(std::int32_t index) const {
  const std::int64_t from = matcher_.start64(index, status_);
  const std::int64_t to = matcher_.end64(index, status_);
  if (U_FAILURE(status_) || from < 0 || to < from) return std::nullopt;
  return text_.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
}

}  // namespace Kestrel
