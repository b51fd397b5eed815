#include "KestrelCore/Enricher/ProjectIndex.hpp"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstddef>
#include <utility>

#include "KestrelProtocol/Internal/RecordCoding.hpp"
#include "KestrelProtocol/Support/CompiledPatterns.hpp"
#include "KestrelProtocol/Support/UnicodeText.hpp"

namespace Kestrel {

KESTREL_DEFINE_RECORD(ProjectIndex::Entry, KESTREL_FIELD(kind), KESTREL_FIELD(value), KESTREL_FIELD(file),
                      KESTREL_FIELD(line))

namespace {

using Kind = ProjectIndex::EntryKind;

// The patterns in one set, in this order.
enum IndexPattern : std::size_t {
  firstIdentifier = 0,
  kestrelIdentifier = 4,  // the fifth: only its .kestrelID( branch captures
  firstWebIdentifier = 5,
  modifierCall = 8,
  quotedWord,
  typeDeclaration,
  doubleQuoted,
  singleQuoted,
  markupText,
  objectID,
  builderAttribute,
  androidViewID,
  androidText,
  stringResource,
  indexPatternCount
};

const CompiledPatterns& indexPatterns() {
  static const CompiledPatterns& patterns = []() -> const CompiledPatterns& {
    std::array<std::string_view, indexPatternCount> sources{};
    std::copy(ProjectIndex::identifierPatterns.begin(), ProjectIndex::identifierPatterns.end(), sources.begin());
    std::copy(ProjectIndex::webIdentifierPatterns.begin(), ProjectIndex::webIdentifierPatterns.end(),
              sources.begin() + firstWebIdentifier);
    sources[modifierCall] = ProjectIndex::modifierCallPattern;
    sources[quotedWord] = ProjectIndex::quotedWordPattern;
    sources[typeDeclaration] = ProjectIndex::typeDeclarationPattern;
    sources[doubleQuoted] = ProjectIndex::doubleQuotedPattern;
    sources[singleQuoted] = ProjectIndex::singleQuotedPattern;
    sources[markupText] = ProjectIndex::markupTextPattern;
    sources[objectID] = ProjectIndex::objectIDPattern;
    sources[builderAttribute] = ProjectIndex::builderAttributePattern;
    sources[androidViewID] = ProjectIndex::androidViewIDPattern;
    sources[androidText] = ProjectIndex::androidTextPattern;
    sources[stringResource] = ProjectIndex::stringResourcePattern;
    return CompiledPatterns::make(sources);
  }();
  return patterns;
}

template <std::size_t N>
bool listed(std::string_view word, const std::array<std::string_view, N>& list) {
  return std::find(list.begin(), list.end(), word) != list.end();
}

bool has(std::string_view text, std::string_view piece) { return text.find(piece) != std::string_view::npos; }

bool hasTwo(std::string_view text, char c) {
  const std::size_t first = text.find(c);
  return first != std::string_view::npos && text.find(c, first + 1) != std::string_view::npos;
}

bool isASCIISpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

constexpr std::array<std::string_view, 12> declarationKeywords = {
    "struct", "class", "enum", "actor", "protocol", "interface", "object", "function", "const", "let", "var", "fun"};

// What a code line holds that the patterns need, from one pass over it: a
// line without it is given to none of them. Bytes outside ASCII might be
// white space to the patterns, so with them a type declaration is looked
// for more loosely.
struct LineTraits {
  int quotes = 0;  // " and ' together
  int doubleQuotes = 0;
  int singleQuotes = 0;
  bool markup = false;  // a ">" and after it a "<"
  bool mayDeclareType = false;

  explicit LineTraits(std::string_view line) {
    bool closed = false;
    bool at = false;
    bool wide = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
      const auto c = static_cast<unsigned char>(line[i]);
      switch (c) {
        case '"':
          ++doubleQuotes;
          break;
        case '\'':
          ++singleQuotes;
          break;
        case '>':
          closed = true;
          break;
        case '<':
          markup = markup || closed;
          break;
        case '@':
          at = true;
          break;
        default:
          if (c >= 0x80) wide = true;
          // A keyword, white space and an upper-case letter.
          if (c >= 'A' && c <= 'Z' && !mayDeclareType && i > 0 && isASCIISpace(static_cast<unsigned char>(line[i - 1]))) {
            std::size_t end = i;
            while (end > 0 && isASCIISpace(static_cast<unsigned char>(line[end - 1]))) --end;
            const std::string_view before = line.substr(0, end);
            mayDeclareType = std::any_of(declarationKeywords.begin(), declarationKeywords.end(),
                                         [&](std::string_view keyword) { return before.ends_with(keyword); });
          }
          break;
      }
    }
    quotes = doubleQuotes + singleQuotes;
    if (at && !mayDeclareType) mayDeclareType = has(line, "@Composable");
    if (wide && !mayDeclareType) mayDeclareType = mayDeclareTypeLoosely(line);
  }

 private:
  // A keyword followed by white space and an upper-case letter, where any
  // byte outside ASCII may be white space.
  static bool mayDeclareTypeLoosely(std::string_view line) {
    for (std::string_view keyword : declarationKeywords) {
      for (std::size_t at = line.find(keyword); at != std::string_view::npos; at = line.find(keyword, at + 1)) {
        std::size_t next = at + keyword.size();
        while (next < line.size() && static_cast<unsigned char>(line[next]) < 0x80 &&
               isASCIISpace(static_cast<unsigned char>(line[next]))) {
          ++next;
        }
        if (next == at + keyword.size() && (next == line.size() || static_cast<unsigned char>(line[next]) < 0x80))
          continue;  // no white space after the keyword
        if (next < line.size() &&
            ((line[next] >= 'A' && line[next] <= 'Z') || static_cast<unsigned char>(line[next]) >= 0x80))
          return true;
      }
    }
    return false;
  }
};

icu::RegexMatcher& indexMatcher(IndexPattern pattern) {
  thread_local CompiledPatterns::Matchers matchers(indexPatterns());
  return matchers[pattern];
}

// One line under the patterns, converted for ICU once, and only when some
// pattern may match.
class ScannedLine {
 public:
  explicit ScannedLine(std::string_view text) : text_(text), ascii_(UnicodeText::isASCII(text)) {}

  std::string_view text() const { return text_; }

  // Calls `found(matcher)` for every match of the pattern, left to right
  // and without overlap. A pattern whose every match ends with `last` is
  // searched only up to the last one: from every start after it, one that
  // reads on to the end (as "[^)]*" does) would read the rest of the line.
  template <class Found>
  void forEachMatch(IndexPattern pattern, Found&& found, std::optional<char16_t> last = std::nullopt) {
    icu::RegexMatcher& m = indexMatcher(pattern);
    m.reset(wide());
    UErrorCode status = U_ZERO_ERROR;
    if (last) {
      const std::int32_t end = wide_.lastIndexOf(*last);
      if (end < 0) return;
      m.region(0, end + 1, status);
    }
    while (m.find(status) && U_SUCCESS(status)) found(m);
  }

  // The same for a pattern that can match only at some places, which
  // `nextStart(from)` gives in order (from a UTF-16 offset; -1 after the
  // last), with where a match from there must end by (-1: nowhere). The
  // engine is asked at those places alone; once `rest(start)` reports a
  // key that a failed match left, later places with the same key are not
  // tried again.
  template <class NextStart, class Found>
  void forEachMatchAt(IndexPattern pattern, NextStart&& nextStart, Found&& found) {
    icu::RegexMatcher& m = indexMatcher(pattern);
    m.reset(wide());
    m.useTransparentBounds(true);
    UErrorCode status = U_ZERO_ERROR;
    std::int32_t from = 0;
    std::int32_t failedKey = -1;
    for (;;) {
      const auto [start, limit, key] = nextStart(from);
      if (start < 0) break;
      from = start + 1;
      if (limit < 0 || (key >= 0 && key == failedKey)) continue;
      m.region(start, limit, status);
      if (U_FAILURE(status)) break;
      if (m.lookingAt(status) && U_SUCCESS(status)) {
        found(m);
        from = std::max(m.end(status), start + 1);
      } else {
        failedKey = key;
      }
      if (U_FAILURE(status)) break;
    }
    m.useTransparentBounds(false);
  }

  const icu::UnicodeString& wideText() { return wide(); }

  // A group of the current match; none when it took no part in the match.
  std::optional<std::string> group(const icu::RegexMatcher& m, int number) const {
    UErrorCode status = U_ZERO_ERROR;
    const std::int32_t start = m.start(number, status);
    const std::int32_t end = m.end(number, status);
    if (U_FAILURE(status) || start < 0) return std::nullopt;
    // In ASCII a UTF-16 offset is a byte offset.
    if (ascii_) return std::string(text_.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
    std::string out;
    wide_.tempSubStringBetween(start, end).toUTF8String(out);
    return out;
  }

 private:
  const icu::UnicodeString& wide() {
    if (!converted_) {
      wide_ = icu::UnicodeString::fromUTF8(icu::StringPiece(text_.data(), static_cast<std::int32_t>(text_.size())));
      converted_ = true;
    }
    return wide_;
  }

  std::string_view text_;
  bool ascii_;
  bool converted_ = false;
  icu::UnicodeString wide_;
};

// A place where a pattern may match, where a match from there must end by
// (-1: no match can start there), and a key shared by places that fail
// alike (-1: none).
struct MatchStart {
  std::int32_t start;
  std::int32_t limit;
  std::int32_t key;
};
constexpr MatchStart noMoreStarts{-1, -1, -1};

// String resources: an opening with a name, anything up to a ">", then the
// value and the closing tag. Every opening before the same ">" leads to the
// same rest, so one that fails there fails for them all; each ">" is found
// once however many openings come before it.
class StringResourceStarts {
 public:
  explicit StringResourceStarts(const icu::UnicodeString& text) : text_(text) {}

  MatchStart operator()(std::int32_t from) {
    static const icu::UnicodeString opening(u"<string name=\"");
    const std::int32_t start = text_.indexOf(opening, from);
    if (start < 0) return noMoreStarts;
    std::int32_t at = start + opening.length();
    const std::int32_t nameStart = at;
    while (at < text_.length() && isNameUnit(text_[at])) ++at;
    if (at == nameStart || at >= text_.length() || text_[at] != u'"') return {start, -1, -1};
    if (!searched_ || (greater_ >= 0 && greater_ <= at)) {
      greater_ = text_.indexOf(u'>', at + 1);
      searched_ = true;
    }
    if (greater_ < 0) return noMoreStarts;  // no ">" after it: nothing later matches either
    return {start, text_.length(), greater_};
  }

 private:
  static bool isNameUnit(char16_t c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_';
  }

  const icu::UnicodeString& text_;
  std::int32_t greater_ = -1;
  bool searched_ = false;
};

// Text between tags: a ">", white space, 2 to 120 characters (lazily), white
// space, a "<". The text from the ">" up to the first "<", ">", "{" or "}"
// must end at a "<", and all that is not white space in it falls inside the
// 2 to 120; only then is the engine asked, and within that stretch. (Tried
// from every split of long runs of white space, the pattern would take time
// quadratic in them.)
MatchStart markupTextStart(const icu::UnicodeString& text, std::int32_t from) {
  const std::int32_t open = text.indexOf(u'>', from);
  if (open < 0) return noMoreStarts;
  std::int32_t at = open + 1;
  std::int32_t characters = 0;  // code points read
  std::int32_t firstInk = -1;   // of the first code point that is not white space
  std::int32_t afterInk = 0;    // and after the last one
  while (at < text.length()) {
    const char16_t unit = text[at];
    if (unit == u'<' || unit == u'>' || unit == u'{' || unit == u'}') break;
    const UChar32 c = text.char32At(at);
    at += U16_LENGTH(c);
    if (!UnicodeText::isWhiteSpace(static_cast<char32_t>(c))) {
      if (firstInk < 0) firstInk = characters;
      afterInk = characters + 1;
    }
    ++characters;
  }
  if (at >= text.length() || text[at] != u'<') return {open, -1, -1};
  if (firstInk >= 0 && afterInk - firstInk > 120) return {open, -1, -1};
  return {open, at + 1, -1};
}

// The entries of one line, appended to those of its file.
struct LineEntries {
  std::vector<ProjectIndex::Entry>& out;
  std::string_view file;
  std::int64_t line;
  std::size_t first = out.size();  // this line's first entry

  void add(Kind kind, std::string value) { out.push_back({kind, std::move(value), std::string(file), line}); }

  bool holdsIdentifier(std::string_view value) const {
    return std::any_of(out.begin() + static_cast<std::ptrdiff_t>(first), out.end(), [&](const ProjectIndex::Entry& e) {
      return e.kind == Kind::identifier && e.value == value;
    });
  }
};

// A literal that every match of each pattern holds: a line without it is
// not given to the pattern.
constexpr std::array<std::string_view, 5> identifierLiterals = {
    "accessibilityIdentifier", ".accessibilityIdentifier(\"", "testID", "testTag(", ".kestrelID(\""};
constexpr std::array<std::string_view, 3> webIdentifierLiterals = {"data-", "id", "getElementById("};
// The first two are attributes.
constexpr std::array<bool, 3> webIdentifierAssigns = {true, true, false};

std::string_view trimmedSpacesAndTabs(std::string_view text) {
  const std::size_t start = text.find_first_not_of(" \t");
  if (start == std::string_view::npos) return {};
  return text.substr(start, text.find_last_not_of(" \t") - start + 1);
}

void scanCodeLine(ScannedLine& line, LineEntries& found, bool web, bool quotes) {
  const std::string_view text = line.text();
  const std::string_view trimmed = trimmedSpacesAndTabs(text);
  for (std::string_view opening : {"//", "import ", "#import", "* "}) {
    if (trimmed.starts_with(opening)) return;
  }
  const auto addGroup = [&](Kind kind, int number) {
    return [&line, &found, kind, number](const icu::RegexMatcher& m) {
      if (std::optional<std::string> value = line.group(m, number)) found.add(kind, std::move(*value));
    };
  };
  const LineTraits traits(text);
  // Every identifier pattern takes a quoted word.
  if (traits.quotes >= 2) {
    for (std::size_t i = 0; i < identifierLiterals.size(); ++i) {
      if (has(text, identifierLiterals[i]))
        line.forEachMatch(static_cast<IndexPattern>(firstIdentifier + i), addGroup(Kind::identifier, 1));
    }
    if (web) {
      for (std::size_t i = 0; i < webIdentifierLiterals.size(); ++i) {
        if (has(text, webIdentifierLiterals[i]) && (!webIdentifierAssigns[i] || has(text, "=")))
          line.forEachMatch(static_cast<IndexPattern>(firstWebIdentifier + i), addGroup(Kind::identifier, 1));
      }
    }
  }
  if (traits.doubleQuotes >= 2 && has(text, ".accessibilityIdentifier(")) {
    line.forEachMatch(modifierCall, [&](const icu::RegexMatcher& m) {
      const std::optional<std::string> arguments = line.group(m, 1);
      if (!arguments || !hasTwo(*arguments, '"')) return;
      ScannedLine inner(*arguments);
      inner.forEachMatch(quotedWord, [&](const icu::RegexMatcher& q) {
        std::optional<std::string> word = inner.group(q, 1);
        if (word && !found.holdsIdentifier(*word)) found.add(Kind::identifier, std::move(*word));
      });
    }, u')');
  }
  if (traits.mayDeclareType) {
    line.forEachMatch(typeDeclaration, [&](const icu::RegexMatcher& m) {
      for (int number = 1; number <= 3; ++number) {
        if (std::optional<std::string> name = line.group(m, number)) found.add(Kind::type, std::move(*name));
      }
    });
  }
  const auto addString = [&](const icu::RegexMatcher& m) {
    std::optional<std::string> candidate = line.group(m, 1);
    if (candidate && ProjectIndex::isIndexableString(*candidate)) found.add(Kind::string, std::move(*candidate));
  };
  if (traits.doubleQuotes >= 2) line.forEachMatch(doubleQuoted, addString);
  if (quotes) {
    if (traits.singleQuotes >= 2) line.forEachMatch(singleQuoted, addString);
    if (traits.markup) {
      line.forEachMatchAt(markupText, [&](std::int32_t from) { return markupTextStart(line.wideText(), from); },
                          addString);
    }
  }
}

void scanInterfaceBuilderLine(ScannedLine& line, LineEntries& found) {
  const std::string_view text = line.text();
  if (has(text, "id=\"")) {
    line.forEachMatch(objectID, [&](const icu::RegexMatcher& m) {
      if (std::optional<std::string> id = line.group(m, 1)) found.add(Kind::storyboardID, std::move(*id));
    });
  }
  if (!has(text, "=\"")) return;
  struct Attribute {
    bool customClass;
    std::string value;
  };
  std::vector<Attribute> attributes;
  line.forEachMatch(builderAttribute, [&](const icu::RegexMatcher& m) {
    std::optional<std::string> whole = line.group(m, 0);
    std::optional<std::string> value = line.group(m, 1);
    if (whole && value) attributes.push_back({whole->starts_with("customClass="), std::move(*value)});
  });
  for (Attribute& attribute : attributes) {
    const bool namesClass = std::any_of(attributes.begin(), attributes.end(), [&](const Attribute& other) {
      return other.customClass && other.value == attribute.value;
    });
    found.add(namesClass ? Kind::type : Kind::string, std::move(attribute.value));
  }
}

void scanAndroidLine(ScannedLine& line, LineEntries& found) {
  const std::string_view text = line.text();
  const auto addGroup = [&](Kind kind, int number) {
    return [&line, &found, kind, number](const icu::RegexMatcher& m) {
      if (std::optional<std::string> value = line.group(m, number)) found.add(kind, std::move(*value));
    };
  };
  if (has(text, "android:id=\"@")) line.forEachMatch(androidViewID, addGroup(Kind::resourceID, 1));
  if (has(text, "=\"") && (has(text, "android:") || has(text, "app:title")))
    line.forEachMatch(androidText, addGroup(Kind::string, 1));
  if (has(text, "<string name=\"")) {
    line.forEachMatchAt(stringResource, StringResourceStarts(line.wideText()), addGroup(Kind::string, 2));
  }
}

bool isTooLong(std::string_view line) {
  // Bytes first: no more bytes than the limit means no more characters.
  return line.size() > ProjectIndex::maxLineCharacters &&
         UnicodeText::graphemePrefix(line, ProjectIndex::maxLineCharacters).size() < line.size();
}

bool hasLetter(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      if ((byte | 0x20) >= 'a' && (byte | 0x20) <= 'z') return true;
      ++i;
      continue;
    }
    switch (UnicodeText::generalCategory(UnicodeText::nextCodePoint(text, i))) {
      case UnicodeText::GeneralCategory::Lu:
      case UnicodeText::GeneralCategory::Ll:
      case UnicodeText::GeneralCategory::Lt:
      case UnicodeText::GeneralCategory::Lm:
      case UnicodeText::GeneralCategory::Lo:
      case UnicodeText::GeneralCategory::Mn:
      case UnicodeText::GeneralCategory::Mc:
      case UnicodeText::GeneralCategory::Me:
        return true;
      default:
        break;
    }
  }
  return false;
}

bool equalIgnoringASCIICase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char c = a[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    if (c != b[i]) return false;
  }
  return true;
}

}  // namespace

void ProjectIndex::add(std::string_view text, std::string_view file, std::string_view ext) {
  if (UnicodeText::isValidUTF8(text)) {
    addUTF8(text, file, ext);
  } else {
    addUTF8(UnicodeText::scrubbedUTF8(text), file, ext);
  }
}

void ProjectIndex::addUTF8(std::string_view text, std::string_view file, std::string_view ext) {
  const bool builder = ext == "storyboard" || ext == "xib";
  const bool android = ext == "xml";
  const bool web = listed(ext, webExtensions);
  const bool quotes = listed(ext, quoteExtensions);
  std::int64_t number = 0;
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find('\n', start);
    std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    ++number;
    // Lines end at LF; a CR before it belongs to the line end, so files
    // with CR LF ends keep their editor's line numbers.
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (!line.empty() && !isTooLong(line)) {
      ScannedLine scanned(line);
      LineEntries found{entries, file, number};
      if (builder) {
        scanInterfaceBuilderLine(scanned, found);
      } else if (android) {
        scanAndroidLine(scanned, found);
      } else {
        scanCodeLine(scanned, found, web, quotes);
      }
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
}

std::string ProjectIndex::lookupKey(std::string_view value) {
  return UnicodeText::nfc(UnicodeText::lowercased(value));
}

std::optional<ProjectIndex::Entry> ProjectIndex::storyboardElement(std::string_view id) const {
  for (const Entry& entry : entries) {
    if (entry.kind == EntryKind::storyboardID && entry.value == id) return entry;
  }
  return std::nullopt;
}

std::vector<ProjectIndex::Entry> ProjectIndex::lookup(std::string_view query, const std::set<EntryKind>& kinds) const {
  std::array<bool, EnumText<EntryKind>::raw.size()> wanted{};
  for (EntryKind kind : kinds) wanted[static_cast<std::size_t>(kind)] = true;
  const std::string key = lookupKey(query);
  const bool asciiKey = UnicodeText::isASCII(key);
  std::vector<Entry> found;
  for (const Entry& entry : entries) {
    if (!wanted[static_cast<std::size_t>(entry.kind)]) continue;
    const bool match = UnicodeText::isASCII(entry.value) ? asciiKey && equalIgnoringASCIICase(entry.value, key)
                                                         : lookupKey(entry.value) == key;
    if (match) found.push_back(entry);
  }
  return found;
}

bool ProjectIndex::isIndexableString(std::string_view candidate) {
  const std::string_view text = trimmedSpacesAndTabs(candidate);
  if (text.size() < 2) return false;
  const std::size_t length = UnicodeText::graphemeCount(text);
  if (length < 2 || length > 160) return false;
  for (std::string_view opening : {"http", "/", "#", "com.", "@"}) {
    if (text.starts_with(opening)) return false;
  }
  if (has(text, "\\(") && length < 6) return false;
  if (!hasLetter(text)) return has(text, "$");
  const bool spaced = has(text, " ");
  if (!spaced && has(text, "_") && UnicodeText::lowercased(text) == text) return false;
  if (spaced) return true;
  if (!has(text, ".")) return true;
  return has(text, "$");
}

}  // namespace Kestrel
