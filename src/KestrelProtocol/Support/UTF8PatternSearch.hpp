#pragma once
// The matches of one compiled pattern in UTF-8 text, found by the pattern
// engine over the bytes themselves, so that every offset and group is a
// place in the caller's text and nothing is converted. Ill-formed bytes read
// as U+FFFD, as they do everywhere else.
//
// Patterns run over files a project holds can backtrack for a very long time
// on crafted text; such searches pass a time limit (in the engine's steps, of
// a fraction of a millisecond each), and a search that runs out of it ends as
// if nothing more matched.

#include <unicode/regex.h>
#include <unicode/utext.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace Kestrel {

class UTF8PatternSearch {
 public:
  // For searches over files a project holds: megabytes of real script fit
  // well within it, and a crafted one gives up within a fraction of a second.
  static constexpr std::int32_t projectFileTimeLimit = 1000;

  // Points `matcher` at `text`; both must outlive the search, which must be
  // the matcher's only user meanwhile. A `timeLimit` of 0 sets none.
  UTF8PatternSearch(icu::RegexMatcher& matcher, std::string_view text, std::int32_t timeLimit = 0);
  ~UTF8PatternSearch();
  UTF8PatternSearch(const UTF8PatternSearch&) = delete;
  UTF8PatternSearch& operator=(const UTF8PatternSearch&) = delete;

  // The next match after the last one; false at the end, and for good once
  // the engine gives up (its backtracking stack is bounded).
  bool next();
  // A match at the start of the text, as the engine anchors it.
  bool atStart();
  // A match that starts at byte `begin` and ends by `end`; look-around and
  // \b still see the text around. For searches that find where a match
  // can start by cheaper means and hand the engine only those places.
  bool matchesAt(std::size_t begin, std::size_t end);
  // The first match from byte `begin` on that ends by `end`, seeing the
  // text around as matchesAt does.
  bool findIn(std::size_t begin, std::size_t end);
  bool gaveUp() const { return U_FAILURE(status_); }

  // Whether the pattern matches anywhere in `text`, within `timeLimit`.
  static bool contains(icu::RegexMatcher& matcher, std::string_view text, std::int32_t timeLimit = 0);

  // The same for a pattern of the form (?m)^\s+WORD..., where WORD is
  // `word` and holds no white space: an indented key of a YAML file. Tried
  // from every line start of a run of blank lines, such a pattern reads the
  // rest of the run from each (time quadratic in the run); every match
  // holds WORD after white space, and all line starts in the run before it
  // lead to the same rest. So the engine is asked once per WORD, at the
  // first line start of the white space before it.
  static bool containsIndented(icu::RegexMatcher& matcher, std::string_view text, std::string_view word,
                               std::int32_t timeLimit = 0);

  std::size_t begin() const { return offset(matcher_.start64(status_)); }
  std::size_t end() const { return offset(matcher_.end64(status_)); }
  // The text of a capture group of the last match; none when it took no part.
  std::optional<std::string_view> group(std::int32_t index) const;

 private:
  bool searchIn(std::size_t begin, std::size_t end, bool anchored);
  std::size_t offset(std::int64_t native) const { return native < 0 ? 0 : static_cast<std::size_t>(native); }

  icu::RegexMatcher& matcher_;
  std::string_view text_;
  UText* utext_ = nullptr;
  mutable UErrorCode status_ = U_ZERO_ERROR;
};

// The next place a piece of text occurs from some place on, searched again
// only once the places asked about pass it: asked from places that only
// move forward, it reads the text once. For finding where matchesAt is
// worth asking, and how far a match from there can reach.
class NextOccurrence {
 public:
  NextOccurrence(std::string_view text, std::string_view piece) : text_(text), piece_(piece) {}

  // The first place at or after `at` where the piece occurs; npos for none.
  std::size_t from(std::size_t at) {
    if (!searched_ || (next_ != std::string_view::npos && next_ < at)) {
      next_ = text_.find(piece_, at);
      searched_ = true;
    }
    return next_;
  }

 private:
  std::string_view text_;
  std::string_view piece_;
  std::size_t next_ = 0;
  bool searched_ = false;
};

}  // namespace Kestrel
