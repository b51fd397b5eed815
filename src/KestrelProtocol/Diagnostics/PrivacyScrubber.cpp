#include "KestrelProtocol/Diagnostics/PrivacyScrubber.hpp"

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <stdexcept>
#include <unordered_set>

#include "KestrelProtocol/Diagnostics/TextCharacter.hpp"
#include "KestrelProtocol/Support/UnicodeText.hpp"

namespace Kestrel::PrivacyScrubber {
namespace {

// ---- characters ----

// A run of characters of one text. Text of ASCII alone (without CR LF) has a
// character per byte, and needs no list of them: most report text is such,
// and a list would cost far more than the scrubbing.
class Chars {
 public:
  // All the characters of `text`, which is `plain` when it is known to be
  // ASCII without CR LF; `storage` holds their list when one is needed.
  static Chars of(std::string_view text, bool plain, std::vector<TextCharacter>& storage) {
    if (plain) return Chars(text, nullptr, 0, text.size());
    storage.clear();
    storage.reserve(text.size());
    appendCharacters(text, storage);
    return Chars(text, storage.data(), 0, storage.size());
  }

  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  TextCharacter operator[](std::size_t i) const {
    if (items_ != nullptr) return items_[i];
    const std::size_t at = base_ + i;
    return {at, at + 1, static_cast<unsigned char>(text_[at]), true};
  }
  Chars slice(std::size_t from, std::size_t to) const {
    return items_ != nullptr ? Chars(text_, items_ + from, 0, to - from) : Chars(text_, nullptr, base_ + from, to - from);
  }
  Chars from(std::size_t i) const { return slice(i, count_); }
  std::string_view text() const {
    if (count_ == 0) return {};
    const std::size_t begin = (*this)[0].begin;
    return text_.substr(begin, (*this)[count_ - 1].end - begin);
  }
  std::string_view text(std::size_t i) const {
    const TextCharacter c = (*this)[i];
    return text_.substr(c.begin, c.end - c.begin);
  }
  // The character is exactly this one scalar.
  bool is(std::size_t i, char32_t c) const {
    const TextCharacter x = (*this)[i];
    return x.single && x.first == c;
  }
  bool isAnyOf(std::size_t i, std::u32string_view set) const {
    const TextCharacter x = (*this)[i];
    return x.single && set.find(x.first) != std::u32string_view::npos;
  }
  std::size_t find(char32_t c, std::size_t from = 0) const {
    if (items_ == nullptr) {
      if (c >= 0x80 || from >= count_) return npos;
      const char* first = text_.data() + base_;
      const void* hit = std::memchr(first + from, static_cast<int>(c), count_ - from);
      return hit == nullptr ? npos : static_cast<std::size_t>(static_cast<const char*>(hit) - first);
    }
    for (std::size_t i = from; i < count_; ++i) {
      if (is(i, c)) return i;
    }
    return npos;
  }
  std::size_t findLast(char32_t c, std::size_t before) const {
    for (std::size_t i = before; i-- > 0;) {
      if (is(i, c)) return i;
    }
    return npos;
  }
  // Starts with these ASCII letters and signs, ignoring case.
  bool startsWithFolded(std::string_view prefix, std::size_t at = 0) const {
    if (count_ - at < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
      const TextCharacter c = (*this)[at + i];
      if (!c.single || c.first >= 0x80) return false;
      const char32_t lower = c.first >= 'A' && c.first <= 'Z' ? c.first + ('a' - 'A') : c.first;
      if (lower != static_cast<unsigned char>(prefix[i])) return false;
    }
    return true;
  }
  template <class Test>
  bool all(Test test) const {
    for (std::size_t i = 0; i < count_; ++i) {
      if (!test((*this)[i])) return false;
    }
    return true;
  }
  template <class Test>
  bool any(Test test) const {
    for (std::size_t i = 0; i < count_; ++i) {
      if (test((*this)[i])) return true;
    }
    return false;
  }

  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

 private:
  Chars(std::string_view text, const TextCharacter* items, std::size_t base, std::size_t count)
      : text_(text), items_(items), base_(base), count_(count) {}

  std::string_view text_;
  const TextCharacter* items_;  // none for ASCII text
  std::size_t base_;        // ASCII text: the byte of the first character
  std::size_t count_;
};

bool isLetter(const TextCharacter& c) {
  if (c.first < 0x80) return (c.first >= 'a' && c.first <= 'z') || (c.first >= 'A' && c.first <= 'Z');
  return UnicodeText::isAlphabetic(c.first);
}

bool isNumber(const TextCharacter& c) {
  if (c.first < 0x80) return c.first >= '0' && c.first <= '9';
  return UnicodeText::isNumeric(c.first);
}

bool isLetterOrNumber(const TextCharacter& c) { return isLetter(c) || isNumber(c); }

bool isHexDigit(const TextCharacter& c) {
  const char32_t x = c.first;
  return c.single && ((x >= '0' && x <= '9') || (x >= 'a' && x <= 'f') || (x >= 'A' && x <= 'F'));
}

// CR LF, two scalars, counts as ASCII too.
bool isASCIIChar(const TextCharacter& c) { return c.first < 0x80 && (c.single || c.first == U'\r'); }

bool isASCIILetter(const TextCharacter& c) { return isASCIIChar(c) && isLetter(c); }

bool isASCIIDigit(const TextCharacter& c) { return c.single && c.first >= '0' && c.first <= '9'; }

bool isASCIIAlnum(const TextCharacter& c) { return isASCIIDigit(c) || isASCIILetter(c); }

std::string upperCased(std::string_view text) {
  icu::UnicodeString s = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  s.toUpper(icu::Locale::getRoot());
  std::string out;
  s.toUTF8String(out);
  return out;
}

// A lower-case character is one scalar with the Lowercase property, or
// several that lower-casing keeps and upper-casing changes.
bool isLowerCase(const Chars& chars, std::size_t i) {
  const TextCharacter& c = chars[i];
  if (c.single) return u_hasBinaryProperty(static_cast<UChar32>(c.first), UCHAR_LOWERCASE);
  const std::string_view text = chars.text(i);
  return UnicodeText::lowercased(text) == text && upperCased(text) != text;
}

// ---- word tables ----

using WordSet = std::unordered_set<std::string_view>;

const WordSet& secretKeyNames() {
  static const WordSet words = {"token", "key",      "password", "passwd", "secret", "auth",   "authorization",
                                "bearer", "license", "email",    "user",   "username", "name", "path",
                                "url",   "host",     "file",     "cookie", "session"};
  return words;
}

const WordSet& deviceWords() {
  static const WordSet words = {"iphone", "ipad",   "ipod",   "mac",       "macbook", "imac",
                                "pixel",  "galaxy", "phone",  "tablet",    "watch",   "simulator",
                                "android", "device", "laptop", "computer", "studio",  "mini"};
  return words;
}

const WordSet& localHostSuffixes() {
  static const WordSet words = {"local", "lan", "home", "internal", "localdomain"};
  return words;
}

const WordSet& knownFileExtensions() {
  static const WordSet words = {
      "swift", "m",        "mm",          "h",           "c",          "cc",          "cpp",      "hpp",
      "kt",    "kts",      "java",        "dart",        "ts",         "tsx",         "js",       "jsx",
      "mjs",   "cjs",      "json",        "plist",       "xcodeproj",  "xcworkspace", "pbxproj",  "xcconfig",
      "entitlements", "gradle", "yml",    "yaml",        "toml",       "md",          "txt",      "png",
      "jpg",   "jpeg",     "gif",         "heic",        "webp",       "mp4",         "mov",      "m4a",
      "wav",   "html",     "css",         "storyboard",  "xib",        "lock",        "sh",       "py",
      "rb",    "log",      "zip",         "dmg",         "app",        "ipa",         "apk",      "aab",
      "xcframework", "framework", "dylib", "a",          "strings",    "xcstrings",   "pdf",      "csv",
      "xml",   "podspec",  "pubspec",     "vue",         "svelte",     "env",         "db",       "sqlite",
      "plcrash", "crash",  "ips",         "sock"};
  return words;
}

// Tried in this order, case-sensitive.
constexpr std::array<std::string_view, 27> errorDomainPrefixes = {
    "NS",       "kCF",   "CF",  "Network",  "POSIX",   "Swift",   "AV",         "SF",         "SC",
    "Core",     "WebKit", "Security", "SMApp", "LS",  "UN",      "com.apple.", "dev.quibo",  "quibo",
    "Kestrel",  "URLError", "DecodingError", "EncodingError", "CocoaError", "NWError", "PostHog", "WebSocket",
    "adb"};

// Lower-cased for a table lookup; long texts are in no table.
bool lowerCasedIsIn(std::string_view text, const WordSet& table) {
  if (text.size() > 64) return false;
  if (UnicodeText::isASCII(text)) {
    char buffer[64];
    for (std::size_t i = 0; i < text.size(); ++i) {
      const char c = text[i];
      buffer[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return table.contains(std::string_view(buffer, text.size()));
  }
  return table.contains(UnicodeText::lowercased(text));
}

// ---- the token tests ----

constexpr std::string_view urlPlaceholder = "<url>";

// A file and line number reads as the file: "Main.kt:12:5" as "Main.kt". The
// characters kept, as a count from the front.
std::size_t withoutLineSuffix(const Chars& chars) {
  std::size_t end = chars.size();
  for (;;) {
    const std::size_t colon = chars.findLast(U':', end);
    if (colon == Chars::npos) return end;
    const Chars last = chars.slice(colon + 1, end);
    if (last.empty() || !last.all(isNumber)) return end;
    end = colon;
  }
}

bool hasKnownFileExtension(const Chars& piece) {
  const Chars name = piece.slice(0, withoutLineSuffix(piece));
  const std::size_t dot = name.findLast(U'.', name.size());
  if (dot == Chars::npos || dot == 0) return false;
  const Chars extension = name.from(dot + 1);
  if (extension.empty() || extension.size() > 12 || !extension.all(isLetter)) return false;
  return lowerCasedIsIn(extension.text(), knownFileExtensions());
}

// Calls `each` with every non-empty piece between separators.
template <class Each>
void forEachPiece(const Chars& chars, char32_t separator, Each&& each) {
  std::size_t start = 0;
  for (std::size_t i = 0; i <= chars.size(); ++i) {
    if (i == chars.size() || chars.is(i, separator)) {
      if (i > start) each(chars.slice(start, i));
      start = i + 1;
    }
  }
}

bool isPath(const Chars& core) {
  const std::size_t n = core.size();
  if (n >= 2 && core.is(0, U'/')) return true;
  if (n == 1 && core.is(0, U'~')) return true;
  if (core.startsWithFolded("~/") || core.startsWithFolded("./") || core.startsWithFolded("../")) return true;
  if (n >= 3 && isLetter(core[0]) && core.is(1, U':') && (core.is(2, U'\\') || core.is(2, U'/'))) return true;
  if (core.find(U'\\') != Chars::npos && n >= 3 && core.any(isLetter)) {
    std::size_t pieces = 0;
    forEachPiece(core, U'\\', [&](const Chars&) { ++pieces; });
    if (pieces >= 3) return true;
  }
  if (core.find(U'/') == Chars::npos) return false;
  std::size_t pieces = 0;
  std::optional<Chars> last;
  forEachPiece(core, U'/', [&](const Chars& piece) {
    ++pieces;
    last = piece;
  });
  if (pieces >= 3) return true;
  return pieces > 0 && hasKnownFileExtension(*last);
}

bool isIPAddress(const Chars& core) {
  std::size_t colons = 0;
  std::size_t firstColon = Chars::npos;
  for (std::size_t i = 0; i < core.size(); ++i) {
    if (core.is(i, U':')) {
      if (colons++ == 0) firstColon = i;
    }
  }
  if (colons <= 1) {
    // Four groups of one to three digits, with any port.
    const Chars host = core.slice(0, colons == 0 ? core.size() : firstColon);
    std::size_t groups = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= host.size(); ++i) {
      if (i == host.size() || host.is(i, U'.')) {
        const Chars group = host.slice(start, i);
        if (group.empty() || group.size() > 3 || !group.all(isNumber)) return false;
        ++groups;
        start = i + 1;
      }
    }
    return groups == 4;
  }
  bool doubleColon = false;
  for (std::size_t i = 0; i + 1 < core.size(); ++i) {
    if (core.is(i, U':') && core.is(i + 1, U':')) doubleColon = true;
  }
  if (colons < 3 && !doubleColon) return false;
  // A zone ("%en0") is no part of the address.
  Chars address = core;
  if (const std::size_t percent = core.find(U'%'); percent != Chars::npos) {
    if (percent > 0) {
      address = core.slice(0, percent);
    } else if (percent + 1 < core.size()) {
      address = core.from(percent + 1);
    }
  }
  bool hexDigit = false;
  for (std::size_t i = 0; i < address.size(); ++i) {
    if (isHexDigit(address[i])) {
      hexDigit = true;
    } else if (!address.isAnyOf(i, U":.[]")) {
      return false;
    }
  }
  return hexDigit;
}

bool isUUID(const Chars& core) {
  if (core.size() != 36) return false;
  for (std::size_t i = 0; i < 36; ++i) {
    const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
    if (hyphen ? !core.is(i, U'-') : !isHexDigit(core[i])) return false;
  }
  return true;
}

// License keys and the like: groups of letters and digits joined by "-".
bool isKey(const Chars& core) {
  if (core.size() < 16) return false;
  std::size_t hyphens = 0;
  bool digit = false;
  bool upper = false;
  for (std::size_t i = 0; i < core.size(); ++i) {
    const TextCharacter& c = core[i];
    if (core.is(i, U'-')) {
      ++hyphens;
    } else if (isASCIIDigit(c)) {
      digit = true;
    } else if (isASCIILetter(c)) {
      upper = upper || (c.first >= 'A' && c.first <= 'Z');
    } else {
      return false;
    }
  }
  return hyphens >= 2 && digit && upper;
}

std::optional<std::string_view> dottedName(const Chars& core) {
  const Chars name = core.slice(0, withoutLineSuffix(core));
  std::size_t pieces = 0;
  bool allDigits = true;
  bool allLower = true;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= name.size(); ++i) {
    if (i < name.size() && !name.is(i, U'.')) {
      const TextCharacter& c = name[i];
      if (!(isASCIILetter(c) || isASCIIDigit(c) || name.is(i, U'_') || name.is(i, U'-'))) return std::nullopt;
      allDigits = allDigits && isASCIIDigit(c);
      allLower = allLower && !(c.first >= 'A' && c.first <= 'Z');
      continue;
    }
    if (i == start) return std::nullopt;  // an empty piece
    ++pieces;
    start = i + 1;
  }
  if (pieces < 2) return std::nullopt;
  const Chars extension = name.from(name.findLast(U'.', name.size()) + 1);
  if (lowerCasedIsIn(extension.text(), knownFileExtensions())) return "<file>";
  if (allDigits) return std::nullopt;  // a version such as 1.2.3
  if (lowerCasedIsIn(extension.text(), localHostSuffixes())) return "<host>";
  const char32_t first = name[0].first;
  if (allLower && first >= 'a' && first <= 'z' && extension.size() >= 2 && extension.size() <= 24 &&
      extension.all(isASCIILetter)) {
    return "<host>";
  }
  return std::nullopt;
}

bool isHexToken(const Chars& core) {
  return core.size() >= 16 && !core.startsWithFolded("0x") && core.all(isHexDigit);
}

bool isLongToken(const Chars& core) {
  if (core.size() < 24) return false;
  bool number = false;
  bool letter = false;
  for (std::size_t i = 0; i < core.size(); ++i) {
    const TextCharacter& c = core[i];
    if (isASCIIDigit(c)) {
      number = true;
    } else if (isASCIILetter(c)) {
      letter = true;
    } else if (!core.isAnyOf(i, U"+/=_-")) {
      return false;
    }
  }
  return number && letter;
}

// The tests after the key-and-value test.
std::optional<std::string_view> shapeReplacement(const Chars& core) {
  if (isPath(core)) return "<path>";
  if (isIPAddress(core)) return "<ip>";
  if (isUUID(core)) return "<id>";
  if ((core.startsWithFolded("quibo-") && core.size() >= 10) || isKey(core)) return "<key>";
  if (auto name = dottedName(core)) return name;
  if (isHexToken(core)) return "<token>";
  if (isLongToken(core)) return "<token>";
  return std::nullopt;
}

// The first tests on the part of a core from some index on, as it moves to
// the right: each search goes on from where the last one stopped, so a core
// of many "=" is read once, not once per "=".
class LeadingTests {
 public:
  explicit LeadingTests(const Chars& core) : core_(core) {
    lastDot_ = core.findLast(U'.', core.size());
  }

  // The URL and e-mail tests on the part from `start` on.
  std::optional<std::string_view> replacement(std::size_t start) {
    const std::size_t n = core_.size();
    scheme_ = std::max(scheme_, start);
    while (scheme_ + 2 < n && !(core_.is(scheme_, U':') && core_.is(scheme_ + 1, U'/') && core_.is(scheme_ + 2, U'/'))) {
      ++scheme_;
    }
    if (scheme_ + 2 < n && scheme_ > start) {
      notSchemeChar_ = std::max(notSchemeChar_, start);
      while (notSchemeChar_ < scheme_ && (isLetterOrNumber(core_[notSchemeChar_]) ||
                                          core_.isAnyOf(notSchemeChar_, U"+.-"))) {
        ++notSchemeChar_;
      }
      if (notSchemeChar_ >= scheme_) return urlPlaceholder;
    }
    if (core_.startsWithFolded("www.", start)) return urlPlaceholder;
    if (core_.startsWithFolded("mailto:", start)) return "<email>";
    at_ = nextOf(U'@', at_, start);
    if (at_ < n && at_ > start && lastDot_ != Chars::npos && lastDot_ > at_) return "<email>";
    return std::nullopt;
  }

  // Where the part from `start` on has its first "=", when that is not its
  // first character.
  std::optional<std::size_t> keyValueSplit(std::size_t start) {
    equals_ = nextOf(U'=', equals_, start);
    if (equals_ >= core_.size() || equals_ == start) return std::nullopt;
    return equals_;
  }

 private:
  std::size_t nextOf(char32_t c, std::size_t cursor, std::size_t start) const {
    cursor = std::max(cursor, start);
    while (cursor < core_.size() && !core_.is(cursor, c)) ++cursor;
    return cursor;
  }

  const Chars& core_;
  std::size_t lastDot_;
  std::size_t scheme_ = 0;
  std::size_t notSchemeChar_ = 0;
  std::size_t at_ = 0;
  std::size_t equals_ = 0;
};

// Appends the core's replacement to `out` and returns true, or returns false
// when the core stays.
//
// A core "key=value" is scrubbed as its value, and a secret key's value that
// no test replaces is redacted; the value may itself be "key=value". Each
// level wraps the one inside it, so the result is the core up to some point
// followed by one replacement: either a placeholder for the innermost value
// that got one, or "=<redacted>" after the innermost secret key.
bool appendReplacement(const Chars& core, std::string& out) {
  // Most words are letters and digits alone, too short for a token: no test
  // can match them.
  if (core.size() < 16 && core.all([](const TextCharacter& c) { return isASCIIAlnum(c); })) {
    return false;
  }
  LeadingTests leading(core);
  std::vector<std::size_t> splits;  // the "=" of each level passed through
  std::size_t start = 0;
  std::optional<std::string_view> innermost;
  for (;;) {
    if ((innermost = leading.replacement(start))) break;
    const std::optional<std::size_t> split = leading.keyValueSplit(start);
    if (!split) {
      innermost = shapeReplacement(core.from(start));
      break;
    }
    if (*split + 1 == core.size()) break;  // "key=" and nothing: that level keeps its word
    splits.push_back(*split);
    start = *split + 1;
  }
  // `start` is where the replacement of the innermost level begins.
  std::string_view tail;
  if (innermost) {
    tail = *innermost;
  } else {
    std::size_t keyStart = 0;
    for (std::size_t level = splits.size(); level-- > 0;) {
      keyStart = level == 0 ? 0 : splits[level - 1] + 1;
      if (lowerCasedIsIn(core.slice(keyStart, splits[level]).text(), secretKeyNames())) {
        start = splits[level];
        tail = "=<redacted>";
        break;
      }
    }
    if (tail.empty()) return false;
  }
  out.append(core.slice(0, start).text());
  out.append(tail);
  return true;
}

// A word the scrubber wrote itself ("<name>", "<device>") stays as it is.
bool isPlaceholder(const Chars& core) {
  const std::size_t n = core.size();
  if (n < 2 || n > 10 || !core.is(0, U'<') || !core.is(n - 1, U'>')) return false;
  for (std::size_t i = 1; i + 1 < n; ++i) {
    if (!isLetter(core[i]) || !isLowerCase(core, i)) return false;
  }
  return true;
}

// Appends the scrubbed word; brackets before it and punctuation after it
// stay around the replacement.
void appendScrubbedWord(const Chars& word, std::string& out) {
  std::size_t begin = 0;
  std::size_t end = word.size();
  while (begin < end && word.isAnyOf(begin, U"([{")) ++begin;
  while (end > begin && word.isAnyOf(end - 1, U")]},;:.!?")) --end;
  const Chars core = word.slice(begin, end);
  out.append(word.slice(0, begin).text());
  if (core.empty() || isPlaceholder(core) || !appendReplacement(core, out)) out.append(core.text());
  out.append(word.from(end).text());
}

// ---- the passes over the whole text ----

// Control characters become spaces, ill-formed bytes U+FFFD.
std::string spacedControls(std::string_view text) {
  if (UnicodeText::isASCII(text)) {
    std::string out(text);
    for (char& c : out) {
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    }
    return out;
  }
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      out.push_back(byte < 0x20 || byte == 0x7F ? ' ' : static_cast<char>(byte));
      ++i;
      continue;
    }
    const std::size_t start = i;
    const char32_t c = UnicodeText::nextCodePoint(text, i);
    if (c >= 0x80 && c <= 0x9F) {
      out.push_back(' ');
    } else if (c == UnicodeText::replacementCharacter) {
      UnicodeText::appendUTF8(out, c);
    } else {
      out.append(text.substr(start, i - start));
    }
  }
  return out;
}

// What the passes over one message share: whether the text is ASCII
// without CR LF (once so, it stays so, for only ASCII is written into it) and
// one list of characters that serves each pass in turn.
struct PassContext {
  bool plain;
  std::vector<TextCharacter> storage;
};

// -- private strings --

const icu::Normalizer2& decomposition() {
  static const icu::Normalizer2* instance = [] {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    if (U_FAILURE(status) || nfd == nullptr) throw std::runtime_error("ICU has no NFD data");
    return nfd;
  }();
  return *instance;
}

// One scalar as compared ignoring case and diacritics: case-folded,
// decomposed, without its combining marks. A mark alone folds to nothing.
void appendFolded(char32_t c, std::u32string& out) {
  if (c < 0x80) {
    out.push_back(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
    return;
  }
  icu::UnicodeString folded(static_cast<UChar32>(c));
  folded.foldCase(U_FOLD_CASE_DEFAULT);
  UErrorCode status = U_ZERO_ERROR;
  const icu::UnicodeString decomposed = decomposition().normalize(folded, status);
  const icu::UnicodeString& scalars = U_SUCCESS(status) ? decomposed : folded;
  for (int32_t i = 0; i < scalars.length();) {
    const UChar32 s = scalars.char32At(i);
    i += U16_LENGTH(s);
    if (u_charType(s) != U_NON_SPACING_MARK) out.push_back(static_cast<char32_t>(s));
  }
}

std::u32string foldedText(std::string_view text) {
  std::u32string out;
  std::size_t i = 0;
  while (i < text.size()) appendFolded(UnicodeText::nextCodePoint(text, i), out);
  return out;
}

// The text folded scalar by scalar, with where each scalar's folded form
// begins, so that a match in the folded text maps back to whole scalars.
struct FoldedScalars {
  std::u32string units;
  std::vector<std::size_t> byteOffset;  // of each scalar, then the text's size
  std::vector<std::size_t> firstUnit;   // of each scalar, then the units' size
  std::vector<std::size_t> owner;       // the scalar of each unit

  explicit FoldedScalars(std::string_view text) {
    units.reserve(text.size());
    byteOffset.reserve(text.size() + 1);
    firstUnit.reserve(text.size() + 1);
    owner.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
      byteOffset.push_back(i);
      firstUnit.push_back(units.size());
      appendFolded(UnicodeText::nextCodePoint(text, i), units);
      owner.resize(units.size(), byteOffset.size() - 1);
    }
    byteOffset.push_back(text.size());
    firstUnit.push_back(units.size());
  }
};

// Whether each byte offset starts a character (and the end does).
std::vector<bool> characterStarts(std::string_view text) {
  std::vector<TextCharacter> characters;
  appendCharacters(text, characters);
  std::vector<bool> starts(text.size() + 1, false);
  for (const TextCharacter& c : characters) starts[c.begin] = true;
  starts[text.size()] = true;
  return starts;
}

// Knuth-Morris-Pratt over units read one by one: calls `found(first, last)`
// with the units of each occurrence, which returns whether it was taken; the
// search goes on after a taken one and overlapping otherwise. One pass,
// whatever the text.
template <class UnitAt, class Found>
void forEachOccurrence(std::size_t length, UnitAt unitAt, const std::u32string& needle, Found found) {
  std::vector<std::size_t> fallback(needle.size(), 0);
  for (std::size_t i = 1, k = 0; i < needle.size(); ++i) {
    while (k > 0 && needle[i] != needle[k]) k = fallback[k - 1];
    if (needle[i] == needle[k]) ++k;
    fallback[i] = k;
  }
  std::size_t matched = 0;
  for (std::size_t i = 0; i < length; ++i) {
    const char32_t unit = unitAt(i);
    while (matched > 0 && unit != needle[matched]) matched = fallback[matched - 1];
    if (unit == needle[matched]) ++matched;
    if (matched < needle.size()) continue;
    matched = found(i + 1 - needle.size(), i) ? 0 : fallback[matched - 1];
  }
}

// Every occurrence of `needle` (folded) from the start on, each search going
// on after the last replacement; none when there is none.
std::optional<std::string> replacedOccurrences(const std::string& text, bool plain, const std::u32string& needle) {
  std::string out;
  std::size_t copied = 0;
  const auto replace = [&](std::size_t from, std::size_t to) {
    if (out.empty()) out.reserve(text.size());
    out.append(text, copied, from - copied);
    out.append("<name>");
    copied = to;
  };
  if (plain) {
    // Folding ASCII is lower-casing, and every byte is a whole character; a
    // needle that folds to anything else cannot occur.
    if (std::any_of(needle.begin(), needle.end(), [](char32_t c) { return c >= 0x80; })) return std::nullopt;
    const auto unitAt = [&](std::size_t i) {
      const char c = text[i];
      return static_cast<char32_t>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    };
    forEachOccurrence(text.size(), unitAt, needle, [&](std::size_t first, std::size_t last) {
      replace(first, last + 1);
      return true;
    });
  } else {
    const FoldedScalars folded(text);
    const std::vector<bool> starts = characterStarts(text);
    const std::size_t scalars = folded.byteOffset.size() - 1;
    const auto unitAt = [&](std::size_t i) { return folded.units[i]; };
    forEachOccurrence(folded.units.size(), unitAt, needle, [&](std::size_t firstUnit, std::size_t lastUnit) {
      const std::size_t firstScalar = folded.owner[firstUnit];
      const std::size_t lastScalar = folded.owner[lastUnit];
      // Only whole scalars match; the marks right after the match go with it.
      if (folded.firstUnit[firstScalar] != firstUnit || folded.firstUnit[lastScalar + 1] != lastUnit + 1) return false;
      std::size_t end = lastScalar + 1;
      while (end < scalars && folded.firstUnit[end + 1] == folded.firstUnit[end]) ++end;
      const std::size_t from = folded.byteOffset[firstScalar];
      const std::size_t to = folded.byteOffset[end];
      if (!starts[from] || !starts[to]) return false;  // nor do parts of characters
      replace(from, to);
      return true;
    });
  }
  if (copied == 0) return std::nullopt;
  out.append(text, copied, std::string::npos);
  return out;
}

void replacePrivateStrings(std::string& text, bool plain, const std::vector<std::string>& privateStrings) {
  struct Entry {
    std::u32string folded;
    std::size_t characters;
  };
  std::vector<Entry> entries;
  for (const std::string& raw : privateStrings) {
    const std::string valid = UnicodeText::scrubbedUTF8(raw);
    const std::string_view trimmed = UnicodeText::trimmedWhiteSpace(valid);
    const std::size_t characters = UnicodeText::graphemeCount(trimmed);
    if (characters < 3) continue;
    std::u32string folded = foldedText(trimmed);
    if (!folded.empty()) entries.push_back({std::move(folded), characters});
  }
  std::stable_sort(entries.begin(), entries.end(),
                   [](const Entry& a, const Entry& b) { return a.characters > b.characters; });
  for (const Entry& entry : entries) {
    if (std::optional<std::string> replaced = replacedOccurrences(text, plain, entry.folded)) {
      text = std::move(*replaced);
    }
  }
}

// -- quoted text --

constexpr std::string_view textPlaceholder = "<text>";

bool isASCIIQuote(char c) { return c == '"' || c == '\'' || c == '`'; }

// The first straight quote, apostrophe or backtick from `from` on.
std::size_t nextASCIIQuote(std::string_view text, std::size_t from) {
  for (std::size_t i = from; i < text.size(); ++i) {
    if (isASCIIQuote(text[i])) return i;
  }
  return std::string_view::npos;
}

bool mayHoldQuotes(std::string_view text) {
  return nextASCIIQuote(text, 0) != std::string_view::npos || text.find("\u201C") != std::string_view::npos ||
         text.find("\u2018") != std::string_view::npos;
}

// For the quotes that close only before a non-letter, where the next such
// closing quote stands from each character on; built once, so that many
// unclosed quotes cost no search each.
std::vector<std::size_t> nextClosings(const Chars& chars, char32_t closing) {
  std::vector<std::size_t> next(chars.size() + 1, Chars::npos);
  for (std::size_t i = chars.size(); i-- > 0;) {
    const bool closes = chars.is(i, closing) && (i + 1 == chars.size() || !isLetterOrNumber(chars[i + 1]));
    next[i] = closes ? i : next[i + 1];
  }
  return next;
}

void replaceQuotes(std::string& text, PassContext& context) {
  if (!mayHoldQuotes(text)) return;
  const Chars chars = Chars::of(text, context.plain, context.storage);
  std::vector<std::size_t> apostropheClosings;
  std::vector<std::size_t> singleQuoteClosings;
  std::string out;
  std::size_t copied = 0;  // bytes of `text` written or replaced
  for (std::size_t i = 0; i < chars.size(); ++i) {
    if (context.plain) {
      // In ASCII a character is a byte: go from quote to quote.
      i = nextASCIIQuote(text, i);
      if (i == std::string::npos) break;
    }
    const TextCharacter c = chars[i];
    if (!c.single) continue;
    char32_t closing = 0;
    bool closesAnywhere = true;
    switch (c.first) {
      case U'"': closing = U'"'; break;
      case U'\u201C': closing = U'\u201D'; break;
      case U'`': closing = U'`'; break;
      case U'\u2018':
        closing = U'\u2019';
        closesAnywhere = false;
        break;
      case U'\'':
        // In "it's" the apostrophe is part of the word.
        if ((i == 0 || !isLetterOrNumber(chars[i - 1])) && i + 1 < chars.size() &&
            !UnicodeText::isWhiteSpace(chars[i + 1].first)) {
          closing = U'\'';
          closesAnywhere = false;
        }
        break;
      default: break;
    }
    if (closing == 0) continue;
    std::size_t close = Chars::npos;
    if (closesAnywhere) {
      close = chars.find(closing, i + 1);
    } else {
      std::vector<std::size_t>& closings = closing == U'\'' ? apostropheClosings : singleQuoteClosings;
      if (closings.empty()) closings = nextClosings(chars, closing);
      close = closings[i + 1];
      if (close == Chars::npos) continue;  // an ordinary character after all
    }
    if (out.empty()) out.reserve(text.size());
    out.append(text, copied, c.begin - copied);
    out.append(textPlaceholder);
    copied = close == Chars::npos ? text.size() : chars[close].end;  // unclosed: the rest was quoted
    if (close == Chars::npos) break;
    i = close;
  }
  if (copied == 0) return;
  out.append(text, copied, std::string::npos);
  text = std::move(out);
}

// -- device owners --

bool mayHoldOwners(std::string_view text) {
  return text.find("'s") != std::string_view::npos || text.find("\u2019s") != std::string_view::npos;
}

// "Anna's" before a device word: at least 3 characters, ending in "'s" or "’s".
bool isOwner(const Chars& piece) {
  std::size_t begin = 0;
  std::size_t end = piece.size();
  while (begin < end && piece.isAnyOf(begin, U"([{")) ++begin;
  while (end > begin && piece.isAnyOf(end - 1, U"([{")) --end;
  return end - begin >= 3 && piece.is(end - 1, U's') && piece.isAnyOf(end - 2, U"'\u2019");
}

bool isDeviceWord(const Chars& piece) {
  std::size_t begin = 0;
  std::size_t end = piece.size();
  while (begin < end && piece.isAnyOf(begin, U")]},;:.!?")) ++begin;
  while (end > begin && piece.isAnyOf(end - 1, U")]},;:.!?")) --end;
  return begin < end && lowerCasedIsIn(piece.slice(begin, end).text(), deviceWords());
}

void replaceDeviceOwners(std::string& text, PassContext& context) {
  if (!mayHoldOwners(text)) return;
  const Chars chars = Chars::of(text, context.plain, context.storage);
  const auto byteAt = [&](std::size_t i) { return i < chars.size() ? chars[i].begin : text.size(); };
  const auto pieceEnd = [&](std::size_t from) { return std::min(chars.find(U' ', from), chars.size()); };
  std::string out;
  std::size_t copied = 0;  // bytes of `text` written or replaced
  // The pieces between single spaces, empty ones too, so that spacing stays.
  std::size_t start = 0;
  std::size_t end = pieceEnd(0);
  while (end < chars.size()) {
    const std::size_t nextEnd = pieceEnd(end + 1);
    if (isOwner(chars.slice(start, end)) && isDeviceWord(chars.slice(end + 1, nextEnd))) {
      if (out.empty()) out.reserve(text.size());
      out.append(text, copied, byteAt(start) - copied);
      out.append("<device>");
      copied = byteAt(nextEnd);
      if (nextEnd == chars.size()) break;
      start = nextEnd + 1;
      end = pieceEnd(start);
    } else {
      start = end + 1;
      end = nextEnd;
    }
  }
  if (copied == 0) return;
  out.append(text, copied, std::string::npos);
  text = std::move(out);
}

// -- words and the length limit --

// The words scrubbed and joined with single spaces. Once more characters
// are written than the limit keeps, the rest cannot show, and is skipped.
std::string scrubbedWords(const std::string& text, std::size_t limit, PassContext& context) {
  const Chars chars = Chars::of(text, context.plain, context.storage);
  std::string out;
  out.reserve((limit >= text.size() / 4 ? text.size() : limit * 4) + 16);
  std::size_t written = 0;  // characters
  for (std::size_t start = 0; start < chars.size() && written <= limit;) {
    const std::size_t i = std::min(chars.find(U' ', start), chars.size());
    if (i > start) {
      if (!out.empty()) {
        out.push_back(' ');
        ++written;
      }
      const std::size_t before = out.size();
      appendScrubbedWord(chars.slice(start, i), out);
      const std::string_view added(out.data() + before, out.size() - before);
      if (UnicodeText::isASCII(added)) {
        written += added.size();
      } else if (added == chars.slice(start, i).text()) {
        written += i - start;
      } else {
        written += UnicodeText::graphemeCount(added);
      }
    }
    start = i + 1;
  }
  return out;
}

std::string cut(std::string text, std::size_t limit) {
  if (text.size() <= limit) return text;  // no more characters than bytes
  const std::size_t count = UnicodeText::graphemeCount(text);
  if (count <= limit) return text;
  std::string out(UnicodeText::graphemePrefix(text, std::max<std::size_t>(limit, 2) - 1));
  out.append("\u2026");
  return out;
}

// ---- short fields ----

bool isASCIIAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

bool allBytes(std::string_view text, bool (*test)(char)) { return std::all_of(text.begin(), text.end(), test); }

bool isDigitRun(std::string_view text, std::size_t min, std::size_t max) {
  return text.size() >= min && text.size() <= max && allBytes(text, [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::string message(std::string_view text, const std::vector<std::string>& privateStrings, std::int64_t limit) {
  const std::size_t bound = static_cast<std::size_t>(std::max<std::int64_t>(limit, 0));
  std::string scrubbed = spacedControls(text);
  PassContext context{UnicodeText::isASCII(scrubbed), {}};  // no control characters are left, CR among them
  if (!privateStrings.empty()) replacePrivateStrings(scrubbed, context.plain, privateStrings);
  replaceQuotes(scrubbed, context);
  replaceDeviceOwners(scrubbed, context);
  return cut(scrubbedWords(scrubbed, bound, context), bound);
}

std::optional<std::string> identifier(std::string_view text, bool allowHyphen) {
  const std::string_view trimmed = UnicodeText::trimmedWhiteSpace(text);
  if (trimmed.empty() || trimmed.size() > 160) return std::nullopt;  // 40 characters are at most 160 bytes
  std::string lower = UnicodeText::lowercased(trimmed);
  if (lower.size() > 40) return std::nullopt;
  for (char c : lower) {
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || (allowHyphen && c == '-');
    if (!allowed) return std::nullopt;
  }
  return lower;
}

std::string errorDomain(std::string_view text) {
  const std::string_view trimmed = UnicodeText::trimmedWhiteSpace(text);
  const bool shaped = !trimmed.empty() && trimmed.size() <= 64 &&
                      allBytes(trimmed, [](char c) { return isASCIIAlnum(c) || c == '.' || c == '_' || c == '-'; });
  if (!shaped) return "other";
  const bool known = std::any_of(errorDomainPrefixes.begin(), errorDomainPrefixes.end(),
                                 [&](std::string_view prefix) { return trimmed.starts_with(prefix); });
  if (known || trimmed.ends_with("ErrorDomain")) return std::string(trimmed);
  return "other";
}

std::optional<std::string> code(std::string_view text) {
  const std::string_view trimmed = UnicodeText::trimmedWhiteSpace(text);
  // Every shape below is ASCII, where characters are bytes.
  if (trimmed.empty() || trimmed.size() > 40) return std::nullopt;
  const std::string_view digits = trimmed.starts_with('-') ? trimmed.substr(1) : trimmed;
  if (isDigitRun(digits, 1, 12)) return std::string(trimmed);
  const auto upperName = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; };
  if (trimmed.size() >= 2 && trimmed[0] >= 'A' && trimmed[0] <= 'Z' && allBytes(trimmed, upperName)) {
    return std::string(trimmed);
  }
  const std::size_t underscore = trimmed.rfind('_');
  if (trimmed[0] >= 'a' && trimmed[0] <= 'z' && underscore != std::string_view::npos && underscore > 0) {
    const auto lowerName = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; };
    std::string_view number = trimmed.substr(underscore + 1);
    if (number.starts_with('-')) number.remove_prefix(1);
    if (allBytes(trimmed.substr(0, underscore), lowerName) && isDigitRun(number, 1, 12)) return std::string(trimmed);
  }
  return std::nullopt;
}

std::optional<std::string> version(std::string_view text) {
  const std::string_view trimmed = UnicodeText::trimmedWhiteSpace(text);
  if (trimmed.empty() || UnicodeText::graphemeCount(trimmed) > 24) return std::nullopt;
  if (trimmed == "unknown") return std::string(trimmed);
  const std::size_t cut = trimmed.find_first_of("-+");
  if (cut != std::string_view::npos) {
    const std::string_view suffix = trimmed.substr(cut + 1);
    if (suffix.empty() || !allBytes(suffix, [](char c) { return isASCIIAlnum(c) || c == '.' || c == '-'; })) {
      return std::nullopt;
    }
  }
  const std::string_view numbers = trimmed.substr(0, cut);
  std::size_t pieces = 0;
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = numbers.find('.', start);
    const std::string_view piece = numbers.substr(start, dot == std::string_view::npos ? dot : dot - start);
    if (!isDigitRun(piece, 1, 6) || ++pieces > 3) return std::nullopt;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return std::string(trimmed);
}

}  // namespace Kestrel::PrivacyScrubber
