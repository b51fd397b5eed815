#include "KestrelCore/Redactor/Redactor.hpp"

#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "KestrelProtocol/Support/CompiledPatterns.hpp"
#include "KestrelProtocol/Support/Locked.hpp"
#include "KestrelProtocol/Support/URLComponents.hpp"
#include "KestrelProtocol/Support/UnicodeText.hpp"

namespace Kestrel {
namespace {

// --- Prefilter ---------------------------------------------------------------

enum ByteKind : std::uint8_t { plainByte, triggerByte, digitByte, markedByte };

constexpr std::array<std::uint8_t, 256> makeByteKinds() {
  std::array<std::uint8_t, 256> kinds{};
  for (int c = 0x80; c < 0x100; ++c) kinds[c] = triggerByte;
  kinds[':'] = kinds['='] = kinds['@'] = triggerByte;
  for (int c = '0'; c <= '9'; ++c) kinds[c] = digitByte;
  for (int c = 0; c < 0x80; ++c) {
    if (Redactor::prefilterTable[c]) kinds[c] = markedByte;
  }
  return kinds;
}

constexpr std::array<std::uint8_t, 256> byteKinds = makeByteKinds();

// The prefixes and words that can begin at each marked byte, as indices into
// the token prefixes followed by the prefilter words.
struct PrefixGroup {
  std::uint8_t count = 0;
  std::array<std::uint8_t, 8> indices{};
};

constexpr std::size_t prefixCount = Redactor::tokenPrefixes.size();

constexpr std::array<PrefixGroup, 256> makePrefixGroups() {
  std::array<PrefixGroup, 256> groups{};
  auto add = [&](unsigned char byte, std::size_t index) {
    PrefixGroup& group = groups[byte];
    group.indices[group.count++] = static_cast<std::uint8_t>(index);
  };
  for (std::size_t i = 0; i < prefixCount; ++i) add(static_cast<unsigned char>(Redactor::tokenPrefixes[i][0]), i);
  for (std::size_t i = 0; i < Redactor::prefilterWords.size(); ++i) {
    const auto first = static_cast<unsigned char>(Redactor::prefilterWords[i][0]);
    add(first | 0x20, prefixCount + i);
    add(first & ~0x20, prefixCount + i);
  }
  return groups;
}

constexpr std::array<PrefixGroup, 256> prefixGroups = makePrefixGroups();

bool beginsPrefix(std::string_view rest) noexcept {
  const PrefixGroup& group = prefixGroups[static_cast<unsigned char>(rest[0])];
  for (std::uint8_t g = 0; g < group.count; ++g) {
    const std::size_t index = group.indices[g];
    if (index < prefixCount) {
      const std::string_view prefix = Redactor::tokenPrefixes[index];
      if (rest.size() >= prefix.size() && std::memcmp(rest.data(), prefix.data(), prefix.size()) == 0) return true;
    } else {
      const std::string_view word = Redactor::prefilterWords[index - prefixCount];
      if (rest.size() < word.size()) continue;
      bool same = true;
      for (std::size_t k = 0; k < word.size() && same; ++k) same = static_cast<char>(rest[k] | 0x20) == word[k];
      if (same) return true;
    }
  }
  return false;
}

// --- Patterns ----------------------------------------------------------------

enum PatternIndex : std::size_t {
  firstToken = 0,
  jwtToken = 1,
  keyValue = 10,
  card,
  email,
  phone,
  boundary,  // a lone \b, to find where a word begins
  patternCount
};

const CompiledPatterns& compiledPatterns() {
  static const CompiledPatterns& patterns = []() -> const CompiledPatterns& {
    std::array<std::string_view, patternCount> sources{};
    for (std::size_t i = 0; i < Redactor::tokenPatterns.size(); ++i)
      sources[firstToken + i] = Redactor::tokenPatterns[i];
    sources[keyValue] = Redactor::keyValuePattern;
    sources[card] = Redactor::cardPattern;
    sources[email] = Redactor::emailPattern;
    sources[phone] = Redactor::phonePattern;
    sources[boundary] = R"(\b)";
    return CompiledPatterns::make(sources);
  }();
  return patterns;
}

// What each thread keeps between texts. Matchers are costly to create, so
// there is one per pattern, pointed at each new text; the two text buffers
// are reused. After a huge text all of it is let go, matchers included
// (their backtracking stacks keep the size they grew to).
struct ThreadState {
  CompiledPatterns::Matchers matchers{compiledPatterns()};
  icu::UnicodeString current;
  icu::UnicodeString next;
  // Set when the engine gives up on a text (its backtracking stack is
  // bounded); the text is then masked whole rather than let through.
  bool failed = false;

  static constexpr std::int32_t keep = 1 << 16;

  void releaseIfHuge() {
    if (current.getCapacity() <= keep && next.getCapacity() <= keep) return;
    current = icu::UnicodeString();
    next = icu::UnicodeString();
    matchers.release();
  }
};

ThreadState& threadState() {
  thread_local ThreadState state;
  return state;
}

icu::RegexMatcher& matcher(PatternIndex index) { return threadState().matchers[index]; }

// Notes an engine failure; true when there was one.
bool failed(UErrorCode status) {
  if (U_SUCCESS(status)) return false;
  threadState().failed = true;
  return true;
}

const icu::UnicodeString& maskU16() {
  static const icu::UnicodeString text = icu::UnicodeString::fromUTF8(
      icu::StringPiece(Redactor::mask.data(), static_cast<std::int32_t>(Redactor::mask.size())));
  return text;
}
const icu::UnicodeString& cardMaskU16() {
  static const icu::UnicodeString text = icu::UnicodeString::fromUTF8("\u2039card\u203A");
  return text;
}
const icu::UnicodeString& emailMaskU16() {
  static const icu::UnicodeString text = icu::UnicodeString::fromUTF8("\u2039email\u203A");
  return text;
}
const icu::UnicodeString& phoneMaskU16() {
  static const icu::UnicodeString text = icu::UnicodeString::fromUTF8("\u2039phone\u203A");
  return text;
}

// --- Matching ----------------------------------------------------------------

// Builds the replaced text piece by piece; `out` is touched only once a
// match is replaced.
class Splicer {
 public:
  Splicer(const icu::UnicodeString& in, icu::UnicodeString& out) : in_(in), out_(out) {}

  void replace(std::int32_t start, std::int32_t end, const icu::UnicodeString& with) {
    begin();
    out_.append(in_, last_, start - last_);
    out_.append(with);
    last_ = end;
  }
  // True when anything was replaced; `out` then holds the whole new text.
  bool finish() {
    if (!any_) return false;
    out_.append(in_, last_, in_.length() - last_);
    return true;
  }

 private:
  void begin() {
    if (any_) return;
    any_ = true;
    out_.remove();
  }

  const icu::UnicodeString& in_;
  icu::UnicodeString& out_;
  std::int32_t last_ = 0;
  bool any_ = false;
};

bool replaceEvery(PatternIndex index, const icu::UnicodeString& in, icu::UnicodeString& out,
                  const icu::UnicodeString& with) {
  icu::RegexMatcher& m = matcher(index);
  m.reset(in);
  Splicer splicer(in, out);
  UErrorCode status = U_ZERO_ERROR;
  while (m.find(status)) {
    const std::int32_t start = m.start(status);
    const std::int32_t end = m.end(status);
    if (failed(status)) break;
    splicer.replace(start, end, with);
  }
  failed(status);
  return splicer.finish();
}

// The boundary matcher must have been pointed at `text`.
bool isWordBoundary(const icu::UnicodeString&, std::int32_t at) {
  UErrorCode status = U_ZERO_ERROR;
  const bool found = matcher(boundary).lookingAt(at, status);
  return !failed(status) && found;
}

constexpr std::array<bool, 128> asciiSet(std::string_view extra) {
  std::array<bool, 128> set{};
  for (int c = 'a'; c <= 'z'; ++c) set[c] = true;
  for (int c = 'A'; c <= 'Z'; ++c) set[c] = true;
  for (int c = '0'; c <= '9'; ++c) set[c] = true;
  for (char c : extra) set[static_cast<unsigned char>(c)] = true;
  return set;
}

constexpr std::array<bool, 128> jwtChars = asciiSet("_-");
constexpr std::array<bool, 128> emailChars = asciiSet("._%+-");

// Every character \s can match, and a few more.
bool maybeWhiteSpace(char16_t c) {
  if (c < 0x80) return c == ' ' || (c >= '\t' && c <= '\r') || (c >= 0x1C && c <= 0x1F);
  const auto type = u_charType(c);
  return u_hasBinaryProperty(c, UCHAR_WHITE_SPACE) || type == U_SPACE_SEPARATOR || type == U_LINE_SEPARATOR ||
         type == U_PARAGRAPH_SEPARATOR;
}

// Whether a key-value key can end here: the run of key characters up to
// `length` ends in one of the key words, compared after folding case the
// way ICU does for the characters such a run can hold.
bool endsInKeyWord(const char16_t* run, std::int32_t length) {
  // The run's last characters folded, the last one first.
  std::array<char, 24> folded{};
  std::size_t count = 0;
  for (std::int32_t i = length - 1; i >= 0 && count + 2 <= folded.size(); --i) {
    const char16_t c = run[i];
    if (c == 0x00DF || c == 0x1E9E) {
      folded[count++] = 's';
      folded[count++] = 's';
    } else if (c == 0x017F) {
      folded[count++] = 's';
    } else if (c == 0x212A) {
      folded[count++] = 'k';
    } else {
      folded[count++] = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 0x20 : c);
    }
  }
  const std::string_view tail(folded.data(), count);
  // Whether the run, less its last `skip` folded characters, ends in `word`.
  auto endsWith = [&](std::string_view word, std::size_t skip = 0) {
    if (tail.size() < skip + word.size()) return false;
    for (std::size_t k = 0; k < word.size(); ++k) {
      if (tail[skip + k] != word[word.size() - 1 - k]) return false;
    }
    return true;
  };
  // `first`, an optional "_" or "-", `second`.
  auto endsWithJoined = [&](std::string_view first, std::string_view second) {
    if (!endsWith(second)) return false;
    if (endsWith(first, second.size())) return true;
    const std::size_t joiner = second.size();
    return tail.size() > joiner && (tail[joiner] == '_' || tail[joiner] == '-') && endsWith(first, joiner + 1);
  };
  return endsWithJoined("api", "key") || endsWith("secret") || endsWith("token") || endsWith("password") ||
         endsWith("passwd") || endsWithJoined("session", "id") || endsWith("session") || endsWith("signature") ||
         endsWithJoined("private", "key") || endsWithJoined("access", "key") || endsWith("credential");
}

// Three patterns would take time quadratic in the length of a long run of
// the characters they start with ("a-a-a-…" for the key-value pattern, hex
// dumps for the e-mail pattern, "eyJ-eyJ-…" for tokens): the engine tries
// every start in the run and scans the rest of the run from each. For these,
// a failed start rules out every later start in the same run of the
// pattern's leading characters (the leading part is a repetition of that
// class, or the rest of the run is scanned alike), so the search tries the
// first possible start of each run and skips to the run's end when it fails.
// The matches are those a plain search finds.
//
// A guide names the run's characters (inRun), where in a run a match may
// start (mayStart; the first such place is tried), and whether any match can
// start in a run at all (runMayMatch).

struct JWTGuide {
  static bool inRun(char16_t c) { return c < 0x80 && jwtChars[c]; }
  static bool mayStart(const icu::UnicodeString& text, std::int32_t at) {
    return text.length() - at >= 3 && text[at] == 'e' && text[at + 1] == 'y' && text[at + 2] == 'J' &&
           isWordBoundary(text, at);
  }
  static bool runMayMatch(const icu::UnicodeString&, std::int32_t, std::int32_t) { return true; }
};

struct KeyValueGuide {
  // The pattern is case-insensitive: ICU closes its key class over case,
  // which adds the long s and the Kelvin sign.
  static bool inRun(char16_t c) { return c < 0x80 ? jwtChars[c] : c == 0x017F || c == 0x212A; }
  static bool mayStart(const icu::UnicodeString& text, std::int32_t at) { return isWordBoundary(text, at); }
  // A match starting in the run takes the run (and any sharp s, which full
  // case folding reads as "ss" in "password", "session" or "access") to its
  // end, which must end in a key word and be followed by the separator: an
  // optional quote (with any backslashes escaping it), white space, then
  // ":" or "=". Most runs fail this at once.
  static bool runMayMatch(const icu::UnicodeString& text, std::int32_t runStart, std::int32_t runEnd) {
    const std::int32_t length = text.length();
    std::int32_t keyEnd = runEnd;
    while (keyEnd < length && (inRun(text[keyEnd]) || text[keyEnd] == 0x00DF || text[keyEnd] == 0x1E9E)) ++keyEnd;
    std::int32_t i = keyEnd;
    while (i < length && text[i] == '\\') ++i;
    if (i < length && (text[i] == '\'' || text[i] == '"')) {
      ++i;
    } else if (i > keyEnd) {
      return false;  // backslashes escaping no quote
    }
    while (i < length && maybeWhiteSpace(text[i])) ++i;
    if (i >= length || (text[i] != ':' && text[i] != '=')) return false;
    return endsInKeyWord(text.getBuffer() + runStart, keyEnd - runStart);
  }
};

struct EmailGuide {
  static bool inRun(char16_t c) { return c < 0x80 && emailChars[c]; }
  static bool mayStart(const icu::UnicodeString&, std::int32_t) { return true; }
  static bool runMayMatch(const icu::UnicodeString&, std::int32_t, std::int32_t) { return true; }
};

// The leftmost match at or after `from`; the matcher then holds it. The
// matcher and the boundary matcher must have been pointed at `text`.
template <class Guide>
bool findGuided(icu::RegexMatcher& m, const icu::UnicodeString& text, std::int32_t from) {
  const char16_t* chars = text.getBuffer();
  const std::int32_t length = text.length();
  std::int32_t pos = from;
  while (pos < length) {
    while (pos < length && !Guide::inRun(chars[pos])) ++pos;
    if (pos >= length) return false;
    std::int32_t runEnd = pos;
    while (runEnd < length && Guide::inRun(chars[runEnd])) ++runEnd;
    if (Guide::runMayMatch(text, pos, runEnd)) {
      for (std::int32_t at = pos; at < runEnd; ++at) {
        if (!Guide::mayStart(text, at)) continue;
        UErrorCode status = U_ZERO_ERROR;
        const bool found = m.lookingAt(at, status);
        if (failed(status)) return false;
        if (found) return true;
        break;
      }
    }
    pos = runEnd;
  }
  return false;
}

// Where a key-value match's value runs in the text.
struct ChainedValue {
  std::int32_t start;
  std::int32_t end;
};

// Replaces every match by `with`, or, without it, by the key-value
// template: key and separator stay, the value goes.
template <class Guide>
bool replaceGuided(PatternIndex index, const icu::UnicodeString& in, icu::UnicodeString& out,
                   const icu::UnicodeString* with) {
  icu::RegexMatcher& m = matcher(index);
  m.reset(in);
  matcher(boundary).reset(in);
  Splicer splicer(in, out);
  std::int32_t pos = 0;
  UErrorCode status = U_ZERO_ERROR;
  while (pos < in.length() && findGuided<Guide>(m, in, pos)) {
    const std::int32_t start = m.start(status);
    std::int32_t end = m.end(status);
    if (failed(status)) break;
    if (with != nullptr) {
      splicer.replace(start, end, *with);
    } else {
      // Key and separator stay; the value goes. A value that is itself a
      // key and its separator and nothing more ("session: api_key: X" reads
      // "api_key:" as the value of "session") may be the secret or stand
      // before it, so the value after it goes as well, along the chain. A
      // key whose separator the value runs on past ("api_key:X") is one
      // secret. Each link is one match attempt from one start, so a chain
      // is read in time linear in its length.
      const std::u16string_view text(in.getBuffer(), static_cast<std::size_t>(in.length()));
      const auto valueOf = [&](std::int32_t valueStart, std::int32_t matchEnd) {
        const std::size_t valueEnd = Redactor::valueEnd(text, static_cast<std::size_t>(valueStart),
                                                        static_cast<std::size_t>(matchEnd));
        return ChainedValue{valueStart, static_cast<std::int32_t>(valueEnd)};
      };
      ChainedValue value = valueOf(m.end(2, status), end);
      if (failed(status)) break;
      while (value.end > value.start) {
        splicer.replace(value.start, value.end, maskU16());
        end = value.end;
        if (!m.lookingAt(value.start, status) || failed(status)) break;
        const std::int32_t separatorEnd = m.end(2, status);
        if (failed(status) || separatorEnd < value.end) break;
        value = valueOf(separatorEnd, m.end(status));
        if (failed(status)) break;
      }
      if (failed(status)) break;
    }
    pos = std::max(end, start + 1);
  }
  return splicer.finish();
}

}  // namespace

std::size_t Redactor::valueEnd(std::u16string_view text, std::size_t start, std::size_t end) {
  if (end >= text.size() || (text[end] != u'"' && text[end] != u'\'')) return end;
  std::size_t run = end;
  while (run > start && text[run - 1] == u'\\') --run;
  return (end - run) % 2 == 1 ? run : end;
}

namespace {

// A character's value as a decimal digit, or -1.
int digitValue(UChar32 c) {
  const double value = u_getNumericValue(c);
  if (value == U_NO_NUMERIC_VALUE) return -1;
  for (int d = 0; d <= 9; ++d) {
    if (value == d) return d;
  }
  return -1;
}

bool luhnDigits(const std::vector<int>& digits) {
  if (digits.size() < 13 || digits.size() > 19) return false;
  int sum = 0;
  bool doubled = false;
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
    int d = *it;
    if (doubled) {
      d *= 2;
      if (d > 9) d -= 9;
    }
    sum += d;
    doubled = !doubled;
  }
  return sum % 10 == 0;
}

// All matches are taken from the text before any of them is replaced, as
// replacing from the last match to the first would.
bool replaceCards(const icu::UnicodeString& in, icu::UnicodeString& out) {
  icu::RegexMatcher& m = matcher(card);
  m.reset(in);
  std::vector<std::pair<std::int32_t, std::int32_t>> spans;
  UErrorCode status = U_ZERO_ERROR;
  while (m.find(status)) {
    const std::int32_t start = m.start(status);
    const std::int32_t end = m.end(status);
    if (failed(status)) break;
    spans.emplace_back(start, end);
  }
  if (failed(status)) return false;
  Splicer splicer(in, out);
  std::vector<int> digits;
  for (const auto& [start, end] : spans) {
    digits.clear();
    bool valid = true;
    for (std::int32_t i = start; i < end && valid;) {
      UChar32 c;
      U16_NEXT(in.getBuffer(), i, end, c);
      if (c == ' ' || c == '-') continue;
      const int d = digitValue(c);
      if (d < 0) valid = false;
      digits.push_back(d);
    }
    if (valid && luhnDigits(digits)) splicer.replace(start, end, cardMaskU16());
  }
  return splicer.finish();
}

// Whether `word` (lower-case ASCII) begins the text in either case. Under
// ICU's full case folding the one other character that can stand for a
// letter of "bearer" or "basic" is the long s.
bool startsCaseless(const char16_t* s, std::int32_t n, std::u16string_view word) {
  if (n < static_cast<std::int32_t>(word.size())) return false;
  for (std::size_t k = 0; k < word.size(); ++k) {
    const char16_t c = s[k];
    const char16_t lower = c >= 'A' && c <= 'Z' ? static_cast<char16_t>(c + 0x20) : c;
    if (lower != word[k] && !(word[k] == 's' && c == 0x017F)) return false;
  }
  return true;
}

// What a text can match at all, from one pass over it: each pattern needs
// a fixed piece of text or a number of digits, and is skipped without them.
struct Hints {
  std::array<bool, 10> tokens{};
  bool separator = false;  // ":" or "="
  bool at = false;
  // The most \d characters in a row with at most two other characters
  // between neighbours (what a phone number can hold), and with at most one
  // (a card number).
  int phoneCluster = 0;
  int cardCluster = 0;
};

class DigitClusters {
 public:
  // A \d character from `start` to `end` (code units).
  void add(std::int32_t start, std::int32_t end, Hints& hints) {
    const std::int32_t gap = start - lastEnd_;
    phone_ = lastEnd_ >= 0 && gap <= 2 ? phone_ + 1 : 1;
    card_ = lastEnd_ >= 0 && gap <= 1 ? card_ + 1 : 1;
    hints.phoneCluster = std::max(hints.phoneCluster, phone_);
    hints.cardCluster = std::max(hints.cardCluster, card_);
    lastEnd_ = end;
  }

 private:
  std::int32_t lastEnd_ = -1;
  int phone_ = 0;
  int card_ = 0;
};

Hints hintsFor(const icu::UnicodeString& text) {
  Hints hints;
  DigitClusters clusters;
  const char16_t* s = text.getBuffer();
  const std::int32_t n = text.length();
  auto has = [&](std::int32_t i, std::u16string_view piece) {
    if (n - i < static_cast<std::int32_t>(piece.size())) return false;
    for (std::size_t k = 1; k < piece.size(); ++k) {
      if (s[i + static_cast<std::int32_t>(k)] != piece[k]) return false;
    }
    return true;  // the first character was switched on
  };
  for (std::int32_t i = 0; i < n;) {
    const char16_t c = s[i];
    if (c >= 0x80) {
      const std::int32_t start = i;
      UChar32 cp;
      U16_NEXT(s, i, n, cp);
      if (u_isdigit(cp)) clusters.add(start, i, hints);
      continue;
    }
    switch (c) {
      case ':':
      case '=':
        hints.separator = true;
        break;
      case '@':
        hints.at = true;
        break;
      case 'b':
      case 'B':
        if (startsCaseless(s + i, n - i, u"bearer") || startsCaseless(s + i, n - i, u"basic")) hints.tokens[0] = true;
        break;
      case 'e':
        if (has(i, u"eyJ")) hints.tokens[1] = true;
        break;
      case 'k':
        if (has(i, u"k-")) hints.tokens[2] = true;
        if (has(i, u"k_")) hints.tokens[3] = true;
        break;
      case 'w':
        if (has(i, u"whsec_")) hints.tokens[3] = true;
        break;
      case 'g':
        if (has(i, u"gh")) hints.tokens[4] = true;
        if (has(i, u"github_pat_")) hints.tokens[5] = true;
        if (has(i, u"glpat-")) hints.tokens[9] = true;
        break;
      case 'A':
        if (has(i, u"AKIA") || has(i, u"ASIA")) hints.tokens[6] = true;
        if (has(i, u"AIza")) hints.tokens[8] = true;
        break;
      case 'x':
        if (has(i, u"xox")) hints.tokens[7] = true;
        break;
      default:
        if (c >= '0' && c <= '9') clusters.add(i, i + 1, hints);
        break;
    }
    ++i;
  }
  return hints;
}

// Fewest digits a match holds.
constexpr int phoneDigits = 11;
constexpr int cardDigits = 13;

// The scrubbed text in `out`; false when nothing was replaced.
bool scrubInto(std::string_view text, const Redactor::Options& options, std::string& out) {
  if (text.empty()) return false;
  ThreadState& state = threadState();
  state.failed = false;
  struct Release {
    ThreadState& state;
    ~Release() { state.releaseIfHuge(); }
  } release{state};
  icu::UnicodeString& current = state.current;
  icu::UnicodeString& next = state.next;
  {
    // UTF-16 never takes more units than UTF-8 takes bytes; ill-formed
    // bytes read as U+FFFD.
    const auto size = static_cast<std::int32_t>(text.size());
    UErrorCode status = U_ZERO_ERROR;
    std::int32_t length = 0;
    UChar* buffer = current.getBuffer(size + 1);
    if (buffer == nullptr) {  // no memory for it: nothing unread goes out
      out.assign(Redactor::mask);
      return true;
    }
    u_strFromUTF8WithSub(buffer, size + 1, &length, text.data(), size, 0xFFFD, nullptr, &status);
    current.releaseBuffer(U_SUCCESS(status) ? length : 0);
    if (U_FAILURE(status)) current = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), size));
  }
  bool changed = false;
  auto step = [&](bool replaced) {
    if (!replaced) return;
    current.swap(next);
    changed = true;
  };
  // Replacements only remove digits, "@" and separators, put a mask of six
  // or more characters where they cut (so no two digit clusters join), and
  // add none of the pieces the token patterns need: what the text held at
  // first bounds what every later step can match.
  const Hints hints = hintsFor(current);
  if (options.tokens) {
    for (std::size_t i = 0; i < Redactor::tokenPatterns.size(); ++i) {
      if (!hints.tokens[i]) continue;
      const auto index = static_cast<PatternIndex>(firstToken + i);
      step(index == jwtToken ? replaceGuided<JWTGuide>(index, current, next, &maskU16())
                             : replaceEvery(index, current, next, maskU16()));
    }
    if (hints.separator) step(replaceGuided<KeyValueGuide>(keyValue, current, next, nullptr));
  }
  if (options.cardNumbers && hints.cardCluster >= cardDigits) step(replaceCards(current, next));
  if (options.emails && hints.at) step(replaceGuided<EmailGuide>(email, current, next, &emailMaskU16()));
  if (options.phoneNumbers && hints.phoneCluster >= phoneDigits)
    step(replaceEvery(phone, current, next, phoneMaskU16()));
  if (state.failed) {
    out.assign(Redactor::mask);
    return true;
  }
  if (!changed) return false;
  out.clear();
  current.toUTF8String(out);
  return true;
}

// --- Name cache --------------------------------------------------------------

Locked<std::unordered_map<std::string, bool>>& nameCache() {
  // Never destroyed: threads may still judge names while the process exits.
  static auto* cache = new Locked<std::unordered_map<std::string, bool>>();
  return *cache;
}

bool judgeName(std::string_view name) {
  std::string folded = UnicodeText::lowercased(name);
  std::replace(folded.begin(), folded.end(), '-', '_');
  if (std::find(Redactor::sensitiveQueryNames.begin(), Redactor::sensitiveQueryNames.end(), folded) !=
      Redactor::sensitiveQueryNames.end()) {
    return true;
  }
  for (std::string_view keyword : Redactor::sensitiveKeywords) {
    if (folded.find(keyword) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

// --- Texts -------------------------------------------------------------------

bool Redactor::mightContainSecret(std::string_view text) noexcept {
  int digits = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    switch (byteKinds[static_cast<unsigned char>(text[i])]) {
      case plainByte:
        break;
      case triggerByte:
        return true;
      case digitByte:
        if (++digits == 10) return true;
        break;
      case markedByte:
        if (beginsPrefix(text.substr(i))) return true;
        break;
    }
  }
  return false;
}

std::string Redactor::scrub(std::string_view text, const Options& options) {
  std::string out;
  if (!scrubInto(text, options, out)) return std::string(text);
  return out;
}

bool Redactor::luhn(std::string_view text) {
  std::vector<int> digits;
  for (std::size_t i = 0; i < text.size();) {
    const int d = digitValue(static_cast<UChar32>(UnicodeText::nextCodePoint(text, i)));
    if (d < 0) return false;
    digits.push_back(d);
  }
  return luhnDigits(digits);
}

std::string Redactor::redact(std::string_view text) const {
  std::string out;
  if (text.empty() || !mightContainSecret(text) || !scrubInto(text, options, out)) return std::string(text);
  return out;
}

void Redactor::redactInPlace(std::string& text) const {
  if (text.empty() || !mightContainSecret(text)) return;
  std::string out;
  if (scrubInto(text, options, out)) text = std::move(out);
}

void Redactor::redactInPlace(std::optional<std::string>& text) const {
  if (text) redactInPlace(*text);
}

std::string Redactor::redactURL(std::string_view text) const {
  std::optional<URLComponents> url = URLComponents::parse(text);
  if (!url) return redact(text);
  if (url->password) url->password = std::string(urlMask);
  std::vector<URLComponents::QueryItem> items = url->percentEncodedQueryItems();
  if (!items.empty()) {
    for (URLComponents::QueryItem& item : items) {
      if (isSensitiveQueryName(URLComponents::percentDecoded(item.name))) {
        item.value = std::string(urlMask);
      } else if (item.value && !item.value->empty()) {
        // Items that do not change keep their encoding as it was.
        const std::string value = URLComponents::percentDecoded(*item.value);
        std::string scrubbed;
        if (mightContainSecret(value) && scrubInto(value, options, scrubbed) && scrubbed != value) {
          item.value = URLComponents::encodedQueryValue(scrubbed);
        }
      }
    }
    url->setPercentEncodedQueryItems(items);
  }
  return redact(url->string());
}

bool Redactor::isSensitiveHeader(std::string_view name) {
  const std::string lower = UnicodeText::lowercased(name);
  if (std::find(sensitiveHeaders.begin(), sensitiveHeaders.end(), lower) != sensitiveHeaders.end()) return true;
  if (!lower.starts_with("x-")) return false;
  return lower.find("token") != std::string::npos || lower.find("secret") != std::string::npos ||
         lower.find("api-key") != std::string::npos;
}

void Redactor::redactHeadersInPlace(TextMap& headers) const {
  for (auto& [name, value] : headers) {
    if (isSensitiveHeader(name)) {
      value = std::string(mask);
    } else {
      redactInPlace(value);
    }
  }
}

TextMap Redactor::redactHeaders(TextMap headers) const {
  redactHeadersInPlace(headers);
  return headers;
}

bool Redactor::isSensitiveQueryName(std::string_view name) {
  Locked<std::unordered_map<std::string, bool>>& cache = nameCache();
  const std::string key(name);
  const std::optional<bool> known = cache.withLock([&](auto& map) -> std::optional<bool> {
    const auto found = map.find(key);
    if (found == map.end()) return std::nullopt;
    return found->second;
  });
  if (known) return *known;
  const bool sensitive = judgeName(name);
  cache.withLock([&](auto& map) {
    if (map.size() > nameCacheLimit) map.clear();
    map.insert_or_assign(key, sensitive);
  });
  return sensitive;
}

std::size_t Redactor::nameCacheCount() {
  return nameCache().withLock([](auto& map) { return map.size(); });
}

// --- Records -----------------------------------------------------------------

void Redactor::redactNodeInPlace(UINode& root) const {
  std::vector<UINode*> stack{&root};
  while (!stack.empty()) {
    UINode& node = *stack.back();
    stack.pop_back();
    const auto secureProp = node.props.find("secure");
    const bool secure = (secureProp != node.props.end() && secureProp->second == "true") ||
                        node.role == "secureTextField" || node.type.find("SecureField") != std::string::npos ||
                        node.type == "UISecureTextField";
    if (secure) {
      if (node.text) node.text = std::string(secureMask);
      if (node.value) node.value = std::string(secureMask);
    } else {
      redactInPlace(node.text);
      redactInPlace(node.value);
    }
    redactInPlace(node.label);
    redactInPlace(node.identifier);
    for (auto& [key, value] : node.props) {
      if (key != "secure" && isSensitiveQueryName(key)) {
        value = std::string(mask);
      } else {
        redactInPlace(value);
      }
    }
    for (auto child = node.children.rbegin(); child != node.children.rend(); ++child) stack.push_back(&*child);
  }
}

UINode Redactor::redact(UINode node) const {
  redactNodeInPlace(node);
  return node;
}

UISnapshot Redactor::redact(UISnapshot snapshot) const {
  redactNodeInPlace(snapshot.root);
  return snapshot;
}

void Redactor::redactRequestInPlace(NetworkRequest& request) const {
  request.url = redactURL(request.url);
  redactHeadersInPlace(request.requestHeaders);
  redactHeadersInPlace(request.responseHeaders);
  redactInPlace(request.requestBody);
  redactInPlace(request.responseBody);
  redactInPlace(request.error);
}

NetworkRequest Redactor::redact(NetworkRequest request) const {
  redactRequestInPlace(request);
  return request;
}

LiveResult Redactor::redact(LiveResult result) const {
  redactInPlace(result.message);
  if (result.snapshot) redactNodeInPlace(result.snapshot->root);
  for (LogLine& line : result.newConsole) redactInPlace(line.message);
  for (NetworkRequest& request : result.newNetwork) redactRequestInPlace(request);
  return result;
}

Ticket Redactor::redact(Ticket ticket) const {
  redactInPlace(ticket.note.text);
  for (Mark& mark : ticket.marks) redactInPlace(mark.note);
  for (Target& target : ticket.targets) redactInPlace(target.label);
  for (Event& event : ticket.timeline) {
    redactInPlace(event.summary);
    redactInPlace(event.detail);
  }
  for (LogLine& line : ticket.console) redactInPlace(line.message);
  for (NetworkRequest& request : ticket.network) redactRequestInPlace(request);
  // Routes carry query strings and crash stacks carry whatever the app
  // printed; both reach the agent, so both are cleaned too.
  if (ticket.screen && ticket.screen->route) ticket.screen->route = redactURL(*ticket.screen->route);
  if (ticket.health && ticket.health->crash) {
    redactInPlace(ticket.health->crash->reason);
    for (std::string& line : ticket.health->crash->stack) redactInPlace(line);
  }
  for (auto& [key, value] : ticket.state) {
    if (isSensitiveQueryName(key)) {
      value = std::string(mask);
    } else {
      redactInPlace(value);
    }
  }
  redactInPlace(ticket.viewTree);
  for (UISnapshot& snapshot : ticket.uiSnapshots) redactNodeInPlace(snapshot.root);
  return ticket;
}

}  // namespace Kestrel
