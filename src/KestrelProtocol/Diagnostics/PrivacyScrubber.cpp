#include "KestrelProtocol/Diagnostics/PrivacyScrubber.hpp"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <unordered_set>

#include "KestrelProtocol/Diagnostics/TextCharacter.hpp"
#include "KestrelProtocol/Support/FoldedSearch.hpp"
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

// A JSON Web Token: a header, a payload and a signature in base64url joined
// by dots, the header beginning "eyJ" (the encoding of '{"'). An unsigned
// token has no signature, and the dot before it may have been set aside as
// punctuation; its payload, a JSON object too, then begins "eyJ" as well.
bool beginsJSONObject(const Chars& core, std::size_t at) {
  return core.size() >= at + 3 && core.is(at, U'e') && core.is(at + 1, U'y') && core.is(at + 2, U'J');
}

bool isJSONWebToken(const Chars& core) {
  if (!beginsJSONObject(core, 0)) return false;
  std::vector<std::size_t> dots;
  for (std::size_t i = 0; i < core.size(); ++i) {
    if (core.is(i, U'.')) {
      if (dots.size() == 2) return false;
      dots.push_back(i);
    } else if (!isASCIIAlnum(core[i]) && !core.isAnyOf(i, U"_-")) {
      return false;
    }
  }
  if (dots.empty() || dots[0] + 1 == core.size() || (dots.size() == 2 && dots[1] == dots[0] + 1)) return false;
  if (dots.size() == 2) return dots[1] + 1 < core.size();
  return beginsJSONObject(core, dots[0] + 1);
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
// Which signs a core's bytes hold: each test below needs one of them, and
// is not run without it (a sign inside a longer character shows here too,
// so a test is never skipped that could match).
struct CoreSigns {
  bool slash = false;
  bool backslash = false;
  bool tilde = false;
  bool colon = false;
  bool dot = false;
  bool at = false;
  bool equals = false;
  std::size_t hyphens = 0;

  explicit CoreSigns(std::string_view bytes) {
    for (const char c : bytes) {
      switch (c) {
        case '/': slash = true; break;
        case '\\': backslash = true; break;
        case '~': tilde = true; break;
        case ':': colon = true; break;
        case '.': dot = true; break;
        case '@': at = true; break;
        case '=': equals = true; break;
        case '-': ++hyphens; break;
        default: break;
      }
    }
  }
};

std::optional<std::string_view> shapeReplacement(const Chars& core, const CoreSigns& signs) {
  if ((signs.slash || signs.backslash || signs.tilde) && isPath(core)) return "<path>";
  if ((signs.dot || signs.colon) && isIPAddress(core)) return "<ip>";
  if (signs.hyphens >= 4 && isUUID(core)) return "<id>";
  if (signs.hyphens >= 1 && ((core.startsWithFolded("quibo-") && core.size() >= 10) || isKey(core))) return "<key>";
  if (signs.dot && isJSONWebToken(core)) return "<token>";
  if (signs.dot) {
    if (auto name = dottedName(core)) return name;
  }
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

// A core's replacement: the core up to `start`, then `tail`.
struct Replacement {
  std::size_t start;
  std::string_view tail;
};

// Every character from `at` on is "=".
bool onlyPaddingFrom(const Chars& core, std::size_t at) {
  for (std::size_t i = at; i < core.size(); ++i) {
    if (!core.is(i, U'=')) return false;
  }
  return true;
}

// A core "key=value" is scrubbed as its value, and a secret key's value that
// no test replaces is redacted; the value may itself be "key=value". Each
// level wraps the one inside it, so the result is the core up to some point
// followed by one replacement: either a placeholder for the innermost value
// that got one, or "=<redacted>" after the innermost secret key.
std::optional<Replacement> replacement(const Chars& core) {
  // Most words are letters and digits alone, too short for a token: no test
  // can match them.
  if (core.size() < 16 && core.all([](const TextCharacter& c) { return isASCIIAlnum(c); })) {
    return std::nullopt;
  }
  // A URL and an e-mail address need ":", "." or "@", a key and value "=".
  const CoreSigns signs(core.text());
  if (!signs.colon && !signs.dot && !signs.at && !signs.equals) {
    if (const std::optional<std::string_view> shape = shapeReplacement(core, signs)) return Replacement{0, *shape};
    return std::nullopt;
  }
  LeadingTests leading(core);
  std::vector<std::size_t> splits;  // the "=" of each level passed through
  std::size_t start = 0;
  std::optional<std::string_view> innermost;
  for (;;) {
    if ((innermost = leading.replacement(start))) break;
    const std::optional<std::size_t> split = leading.keyValueSplit(start);
    // "=" only at the end is no value but a base64 token's padding
    // ("…bg=="), or nothing after a key ("token="): the word is read by the
    // later tests as it stands.
    if (!split || onlyPaddingFrom(core, *split)) {
      const Chars value = core.from(start);
      innermost = shapeReplacement(value, start == 0 ? signs : CoreSigns(value.text()));
      break;
    }
    splits.push_back(*split);
    start = *split + 1;
  }
  // `start` is where the replacement of the innermost level begins.
  if (innermost) return Replacement{start, *innermost};
  for (std::size_t level = splits.size(); level-- > 0;) {
    const std::size_t keyStart = level == 0 ? 0 : splits[level - 1] + 1;
    if (lowerCasedIsIn(core.slice(keyStart, splits[level]).text(), secretKeyNames())) {
      return Replacement{splits[level], "=<redacted>"};
    }
  }
  return std::nullopt;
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

// A word as brackets before it, punctuation after it and the core between.
struct WordParts {
  std::size_t coreBegin;
  std::size_t coreEnd;
};

WordParts partsOf(const Chars& word) {
  std::size_t begin = 0;
  std::size_t end = word.size();
  while (begin < end && word.isAnyOf(begin, U"([{")) ++begin;
  while (end > begin && word.isAnyOf(end - 1, U")]},;:.!?")) --end;
  return {begin, end};
}

// ---- paths through spaces ----

// What a quotation became.
constexpr std::string_view textPlaceholder = "<text>";

// Folders a path can start from that hold a person's files, or anything:
// the home folders of macOS, Linux and Windows, the system's variable and
// temporary folders, mounted volumes, and any drive.
constexpr std::array<std::string_view, 9> knownRoots = {"/users/", "/home/",    "/root/", "/private/", "/var/",
                                                        "/tmp/",   "/volumes/", "~/",     "~\\"};

bool beginsAtKnownRoot(const Chars& core) {
  if (core.size() >= 3 && isASCIILetter(core[0]) && core.is(1, U':') && core.isAnyOf(2, U"\\/")) return true;
  return std::any_of(knownRoots.begin(), knownRoots.end(),
                     [&](std::string_view root) { return core.startsWithFolded(root); });
}

// "secrets.pem", "Tax Return 2023.pdf", "Main.kt:12": a name, a dot and an
// extension of ASCII letters and digits, with a letter, and of 2 to 12 of
// them unless it is a known one ("main.c").
bool readsAsFileName(const Chars& core) {
  const Chars name = core.slice(0, withoutLineSuffix(core));
  const std::size_t dot = name.findLast(U'.', name.size());
  if (dot == Chars::npos || dot == 0) return false;
  const Chars extension = name.from(dot + 1);
  if (extension.empty() || extension.size() > 12 || !extension.all(isASCIIAlnum) || !extension.any(isASCIILetter)) {
    return false;
  }
  return extension.size() >= 2 || lowerCasedIsIn(extension.text(), knownFileExtensions());
}

// "failed", "doesn't", "read-only": lower-case letters, with an apostrophe
// or a hyphen inside. Folder names with spaces are mostly capitalised
// ("Application Support", "Mobile Documents"); the words after a path are
// mostly prose in lower case.
bool readsAsProse(const Chars& core) {
  for (std::size_t i = 0; i < core.size(); ++i) {
    if (isLetter(core[i])) {
      if (!isLowerCase(core, i)) return false;
    } else if (i == 0 || i + 1 == core.size() || !core.isAnyOf(i, U"'\u2019-")) {
      return false;
    }
  }
  return !core.empty();
}

enum class PathStep {
  stops,    // the path ends before the word
  inner,    // the word is part of the path when a later word reaches on
  reaches,  // the path reaches through the word
};

// What a word after a path (the spaces before it no line break) does to it.
// A folder or file name holds a separator or reads as a file name, and may
// have words between (the "Application" of "Application Support/"); prose,
// a new path, a quotation, a bracket or a key and value stop it.
PathStep pathStep(const Chars& word, const WordParts& parts) {
  const Chars core = word.slice(parts.coreBegin, parts.coreEnd);
  if (core.empty()) return PathStep::stops;
  const bool separator = core.find(U'/') != Chars::npos || core.find(U'\\') != Chars::npos;
  // "(x86)\Acme" goes on; "(No such file" does not.
  if (parts.coreBegin > 0 && !separator) return PathStep::stops;
  if (core.isAnyOf(0, U"/\\~\"'`\u2018\u201C") || beginsAtKnownRoot(core)) return PathStep::stops;
  if (core.find(U'=') != Chars::npos || core.text() == textPlaceholder) return PathStep::stops;
  for (std::size_t i = 0; i + 2 < core.size(); ++i) {
    if (core.is(i, U':') && core.is(i + 1, U'/') && core.is(i + 2, U'/')) return PathStep::stops;
  }
  if (separator || readsAsFileName(core)) return PathStep::reaches;
  return readsAsProse(core) ? PathStep::stops : PathStep::inner;
}

// ---- the passes over the whole text ----

// Control characters mark where the text breaks (a line, a field) until
// the words are split: a path ends there. They read as spaces everywhere
// else, and none is left in the result.
constexpr char hardBreak = '\n';

bool isControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// Control characters become hard breaks, ill-formed bytes U+FFFD. Where the
// space a control character stands for would join a character beside it (a
// mark after it, a prepended sign before it), it is a space, as in the
// middle of a word.
std::string brokenAtControls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  char32_t last = 0;  // the last scalar written, when it is not ASCII
  std::size_t i = 0;
  while (i < text.size()) {
    // Runs of printable ASCII go over as they are.
    std::size_t run = i;
    while (run < text.size() && static_cast<unsigned char>(text[run]) >= 0x20 &&
           static_cast<unsigned char>(text[run]) < 0x7F) {
      ++run;
    }
    if (run > i) {
      out.append(text.substr(i, run - i));
      last = static_cast<unsigned char>(text[run - 1]);
      i = run;
      if (i == text.size()) break;
    }
    const std::size_t start = i;
    const char32_t c = UnicodeText::nextCodePoint(text, i);
    if (isControl(c)) {
      // Only characters outside ASCII join a space.
      char32_t next = 0;
      if (i < text.size() && static_cast<unsigned char>(text[i]) >= 0x80) {
        std::size_t peek = i;
        next = UnicodeText::nextCodePoint(text, peek);
      }
      last = spaceStandsAlone(last, next) ? hardBreak : ' ';
      out.push_back(static_cast<char>(last));
    } else if (c == UnicodeText::replacementCharacter) {
      UnicodeText::appendUTF8(out, c);
      last = c;
    } else {
      out.append(text.substr(start, i - start));
      last = c;
    }
  }
  return out;
}

// What the passes over one message share: whether the text is ASCII (once
// so, it stays so, for only ASCII is written into it) and one list of
// characters that serves each word in turn.
struct PassContext {
  bool plain;
  std::vector<TextCharacter> storage;

  Chars charactersOf(std::string_view piece) {
    return Chars::of(piece, plain || UnicodeText::isASCII(piece), storage);
  }
};

// Where the text divides into words: at a space or a hard break that is a
// character of its own (a space with a mark after it is not).
class Separators {
 public:
  Separators(std::string_view text, bool plain) : text_(text), plain_(plain), boundaries_(text) {}

  static bool mayBe(char c) { return c == ' ' || isBreak(c); }
  static bool isBreak(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }

  bool at(std::size_t i) {
    const char c = text_[i];
    if (isBreak(c)) return true;
    if (c != ' ') return false;
    if (plain_) return true;
    // Between ASCII characters a space stands alone.
    const bool asciiBefore = i == 0 || static_cast<unsigned char>(text_[i - 1]) < 0x80;
    const bool asciiAfter = i + 1 == text_.size() || static_cast<unsigned char>(text_[i + 1]) < 0x80;
    return (asciiBefore && asciiAfter) || (boundaries_.isBoundary(i) && boundaries_.isBoundary(i + 1));
  }
  // The first separator from `from` on, or the text's end.
  std::size_t next(std::size_t from) {
    for (std::size_t i = from; i < text_.size(); ++i) {
      if (mayBe(text_[i]) && at(i)) return i;
    }
    return text_.size();
  }
  CharacterBoundaries& boundaries() { return boundaries_; }

 private:
  std::string_view text_;
  bool plain_;
  CharacterBoundaries boundaries_;
};

// -- private strings --

void replacePrivateStrings(std::string& text, bool plain, const std::vector<std::string>& privateStrings) {
  struct Entry {
    FoldedNeedle needle;
    std::size_t characters;
  };
  std::vector<Entry> entries;
  for (const std::string& raw : privateStrings) {
    const std::string valid = UnicodeText::scrubbedUTF8(raw);
    const std::string_view trimmed = UnicodeText::trimmedWhiteSpace(valid);
    const std::size_t characters = UnicodeText::graphemeCount(trimmed);
    if (characters < 3) continue;
    FoldedNeedle needle(trimmed, FoldedNeedle::Marks::ignored);
    if (!needle.empty()) entries.push_back({std::move(needle), characters});
  }
  std::stable_sort(entries.begin(), entries.end(),
                   [](const Entry& a, const Entry& b) { return a.characters > b.characters; });
  // The text with its hard breaks read as the spaces they stand for, made
  // again after each replacement.
  std::string searched;
  bool stale = true;
  for (const Entry& entry : entries) {
    if (stale) {
      searched = text;
      std::replace(searched.begin(), searched.end(), hardBreak, ' ');
      stale = false;
    }
    CharacterBoundaries boundaries(searched);
    std::string out;
    std::size_t copied = 0;
    entry.needle.forEachOccurrence(searched, [&](std::size_t from, std::size_t to) {
      // Nor do parts of characters match.
      if (!plain && (!boundaries.isBoundary(from) || !boundaries.isBoundary(to))) return false;
      if (out.empty()) out.reserve(text.size());
      out.append(text, copied, from - copied);
      out.append("<name>");
      copied = to;
      return true;
    });
    if (copied == 0) continue;
    out.append(text, copied, std::string::npos);
    text = std::move(out);
    stale = true;
  }
}

// -- quoted text --

constexpr std::string_view leftDoubleQuote = "\u201C";
constexpr std::string_view rightDoubleQuote = "\u201D";
constexpr std::string_view leftSingleQuote = "\u2018";
constexpr std::string_view rightSingleQuote = "\u2019";

// Whether any of the eight bytes of `word` is `byte`.
constexpr std::uint64_t holdsByte(std::uint64_t word, unsigned char byte) {
  constexpr std::uint64_t ones = 0x0101010101010101ULL;
  const std::uint64_t x = word ^ (ones * byte);
  return (x - ones) & ~x & (ones << 7);
}

// The first byte from `from` on that a quote can begin with (the ASCII
// quotes and the lead byte of the curly ones), or the text's size; eight
// bytes are looked at a time, as most text holds no quote.
std::size_t nextQuoteLead(std::string_view text, std::size_t from) {
  std::size_t i = from;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, text.data() + i, 8);
    if (holdsByte(word, '"') | holdsByte(word, '\'') | holdsByte(word, '`') | holdsByte(word, 0xE2)) break;
  }
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"' || c == '\'' || c == '`' || static_cast<unsigned char>(c) == 0xE2) return i;
  }
  return text.size();
}

bool isLetterOrNumber(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  return UnicodeText::isAlphabetic(c) || UnicodeText::isNumeric(c);
}

class QuotePass {
 public:
  QuotePass(std::string_view text, bool plain) : text_(text), plain_(plain), boundaries_(text) {}

  // The replaced text, or none when nothing was quoted.
  std::optional<std::string> run() {
    std::string out;
    std::size_t copied = 0;  // bytes of the text written or replaced
    for (std::size_t i = 0; (i = nextQuoteLead(text_, i)) < text_.size(); ++i) {
      const Quote quote = quoteAt(i);
      if (quote.opening.empty() || !isCharacter(i, quote.opening.size())) continue;
      const std::size_t after = i + quote.opening.size();
      std::size_t close = npos;
      if (quote.closesAnywhere) {
        close = nextCharacter(quote.closing, after);
      } else {
        if (quote.opening == "'" && !opensApostrophe(i)) continue;  // as in "it's"
        close = nextClosingBeforeNonLetter(quote.closing == "'" ? apostrophe_ : singleQuote_, quote.closing, after);
        if (close == npos) continue;  // an ordinary character after all
      }
      if (out.empty()) out.reserve(text_.size());
      out.append(text_, copied, i - copied);
      out.append(textPlaceholder);
      if (close == npos) {  // unclosed: the rest was quoted
        copied = text_.size();
        break;
      }
      copied = close + quote.closing.size();
      i = copied - 1;
    }
    if (copied == 0) return std::nullopt;
    out.append(text_, copied, std::string::npos);
    return out;
  }

 private:
  static constexpr std::size_t npos = std::string_view::npos;

  struct Quote {
    std::string_view opening;
    std::string_view closing;
    bool closesAnywhere;
  };

  // The closings of one kind that close only before a non-letter, found
  // once from each place on: however many openings find none, the text is
  // read once.
  struct ClosingCursor {
    std::size_t searchedFrom = 0;
    std::size_t found = 0;  // the first from `searchedFrom` on, or npos
    bool valid = false;
  };

  Quote quoteAt(std::size_t i) const {
    switch (text_[i]) {
      case '"': return {"\"", "\"", true};
      case '`': return {"`", "`", true};
      case '\'': return {"'", "'", false};
      default: break;
    }
    const std::string_view rest = text_.substr(i);
    if (rest.starts_with(leftDoubleQuote)) return {leftDoubleQuote, rightDoubleQuote, true};
    if (rest.starts_with(leftSingleQuote)) return {leftSingleQuote, rightSingleQuote, false};
    return {};
  }

  // The scalar of `length` bytes at `at` is a character of its own.
  bool isCharacter(std::size_t at, std::size_t length) {
    return plain_ || (boundaries_.isBoundary(at) && boundaries_.isBoundary(at + length));
  }

  // An apostrophe opens a quote after no letter or number, before a
  // character that is not white space.
  bool opensApostrophe(std::size_t at) {
    if (at + 1 >= text_.size() || UnicodeText::isWhiteSpace(boundaries_.scalarAt(at + 1))) return false;
    if (at == 0) return true;
    const std::size_t before = plain_ ? at - 1 : boundaries_.characterStartBefore(at);
    return !isLetterOrNumber(boundaries_.scalarAt(before));
  }

  std::size_t nextCharacter(std::string_view closing, std::size_t from) {
    for (std::size_t at = text_.find(closing, from); at != npos; at = text_.find(closing, at + 1)) {
      if (isCharacter(at, closing.size())) return at;
    }
    return npos;
  }

  std::size_t nextClosingBeforeNonLetter(ClosingCursor& cursor, std::string_view closing, std::size_t from) {
    if (cursor.valid && from >= cursor.searchedFrom && (cursor.found == npos || from <= cursor.found)) {
      return cursor.found;
    }
    std::size_t at = from;
    for (; (at = nextCharacter(closing, at)) != npos; ++at) {
      const std::size_t after = at + closing.size();
      if (after == text_.size() || !isLetterOrNumber(boundaries_.scalarAt(after))) break;
    }
    cursor = {from, at, true};
    return at;
  }

  std::string_view text_;
  bool plain_;
  CharacterBoundaries boundaries_;
  ClosingCursor apostrophe_;
  ClosingCursor singleQuote_;
};

void replaceQuotes(std::string& text, const PassContext& context) {
  if (std::optional<std::string> replaced = QuotePass(text, context.plain).run()) text = std::move(*replaced);
}

// -- device owners --

// Where the next "'s" or "’s" begins from `from` on.
std::size_t nextPossessive(std::string_view text, std::size_t from) {
  for (std::size_t at = text.find('s', from); at != std::string_view::npos; at = text.find('s', at + 1)) {
    if (at >= 1 && text[at - 1] == '\'') return at - 1;
    if (at >= 3 && text.substr(at - 3, 3) == "\u2019" && at - 3 >= from) return at - 3;
  }
  return std::string_view::npos;
}

// Whether the piece's bytes can end as an owner's do, before its brackets.
bool mayBeOwner(std::string_view piece) {
  while (!piece.empty() && std::string_view("([{").find(piece.back()) != std::string_view::npos) {
    piece.remove_suffix(1);
  }
  return piece.ends_with("'s") || piece.ends_with("\u2019s");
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

// The walk over the pieces between separators, pairing an owner with the
// device word after it, goes from one "'s" to the next: the pieces between
// cannot be owners.
void replaceDeviceOwners(std::string& text, PassContext& context) {
  Separators separators(text, context.plain);
  const std::string_view view(text);
  std::string out;
  std::size_t copied = 0;  // bytes of `text` written or replaced
  std::size_t mark = 0;
  while ((mark = nextPossessive(view, mark)) != std::string_view::npos) {
    const std::size_t end = separators.next(mark);
    if (end == text.size()) break;  // the last piece: no device word after it
    std::size_t start = mark;
    while (start > 0 && !separators.at(start - 1)) --start;
    const std::size_t nextEnd = separators.next(end + 1);
    const bool owned = mayBeOwner(view.substr(start, end - start)) &&
                       isOwner(context.charactersOf(view.substr(start, end - start))) &&
                       isDeviceWord(context.charactersOf(view.substr(end + 1, nextEnd - end - 1)));
    // One piece is one owner or none: go on after it, or after the device
    // word that goes with it.
    mark = owned ? nextEnd : end;
    if (!owned) continue;
    if (out.empty()) out.reserve(text.size());
    out.append(text, copied, start - copied);
    out.append("<device>");
    copied = nextEnd;
  }
  if (copied == 0) return;
  out.append(text, copied, std::string::npos);
  text = std::move(out);
}

// -- words and the length limit --

// What each byte may be to the word pass: a separator (a space or a
// control character), a sign without which no token test can match a core
// (every test needs one, or a run of 16 ASCII letters and digits), or part
// of a character outside ASCII.
enum ByteClass : std::uint8_t { mayBeSeparator = 1, testSign = 2, notASCII = 4 };

constexpr std::array<std::uint8_t, 256> byteClasses = [] {
  std::array<std::uint8_t, 256> table{};
  for (int c = 0; c < 0x20; ++c) table[c] = mayBeSeparator;
  table[' '] = table[0x7F] = mayBeSeparator;
  for (const char c : std::string_view(":/.@=~\\-")) table[static_cast<unsigned char>(c)] = testSign;
  for (int c = 0x80; c < 0x100; ++c) table[c] = notASCII;
  return table;
}();

// One word of the text: its bytes and what they may hold.
struct WordSpan {
  std::size_t begin;
  std::size_t end;
  bool ascii;
  bool testable;  // a token test may match it
};

// Where a path that starts at a known root and whose core ends at `end`
// reaches once the words after it are read: through each word that
// reaches on and the words between, up to the first that stops it, a
// hard break or punctuation after a word.
std::size_t reachOfPath(std::string_view text, std::size_t end, Separators& separators, PassContext& context) {
  std::size_t reach = end;
  std::size_t at = end;
  for (;;) {
    std::size_t begin = at;
    while (begin < text.size() && text[begin] == ' ' && separators.at(begin)) ++begin;
    // No space after the word: the end, a hard break, or a space that a
    // mark after it binds.
    if (begin == at || begin == text.size() || separators.at(begin) || text[begin] == ' ') break;
    const std::size_t wordEnd = separators.next(begin);
    const std::string_view piece = text.substr(begin, wordEnd - begin);
    const Chars word = context.charactersOf(piece);
    const WordParts parts = partsOf(word);
    const PathStep step = pathStep(word, parts);
    if (step == PathStep::stops) break;
    if (step == PathStep::reaches) reach = begin + (parts.coreEnd == word.size() ? piece.size() : word[parts.coreEnd].begin);
    if (parts.coreEnd < word.size()) break;  // punctuation after it: the path goes no further
    at = wordEnd;
  }
  return reach;
}

class WordPass {
 public:
  WordPass(const std::string& text, std::size_t limit, PassContext& context)
      : text_(text), limit_(limit), context_(context), separators_(text, context.plain), exact_(context.plain) {}

  // The words scrubbed and joined with single spaces. Once more characters
  // are written than the limit keeps, the rest cannot show, and is skipped.
  std::string run() {
    out_.reserve((limit_ >= text_.size() / 4 ? text_.size() : limit_ * 4) + 16);
    std::size_t at = 0;
    while (!(exact_ && written_ > limit_)) {
      const std::optional<WordSpan> span = nextWord(at);
      if (!span) break;
      if (!out_.empty()) append(" ", true);
      at = span->end;
      if (!span->testable) {
        append(word(*span), span->ascii);
        continue;
      }
      const Chars chars = context_.charactersOf(word(*span));
      const WordParts parts = partsOf(chars);
      const Chars core = chars.slice(parts.coreBegin, parts.coreEnd);
      const std::optional<Replacement> replaced =
          core.empty() || isPlaceholder(core) ? std::nullopt : replacement(core);
      if (!replaced) {
        append(word(*span), span->ascii);
        continue;
      }
      std::string scrubbed(chars.slice(0, parts.coreBegin).text());
      scrubbed.append(core.slice(0, replaced->start).text());
      scrubbed.append(replaced->tail);
      std::string_view suffix = chars.from(parts.coreEnd).text();
      if (replaced->tail == "<path>" && suffix.empty() && beginsAtKnownRoot(core.from(replaced->start))) {
        // The folder and file names after it with spaces in them go too.
        const std::size_t reach = reachOfPath(text_, span->end, separators_, context_);
        if (reach > span->end) {
          at = separators_.next(reach);
          suffix = std::string_view(text_).substr(reach, at - reach);
        }
      }
      scrubbed.append(suffix);
      append(scrubbed, UnicodeText::isASCII(scrubbed));
    }
    return std::move(out_);
  }

 private:
  std::string_view word(const WordSpan& span) const {
    return std::string_view(text_).substr(span.begin, span.end - span.begin);
  }

  std::optional<WordSpan> nextWord(std::size_t at) {
    const std::size_t n = text_.size();
    while (at < n && Separators::mayBe(text_[at]) && separators_.at(at)) ++at;
    if (at >= n) return std::nullopt;
    std::uint8_t classes = 0;
    std::size_t end = at;
    for (; end < n; ++end) {
      const std::uint8_t byteClass = byteClasses[static_cast<unsigned char>(text_[end])];
      if ((byteClass & mayBeSeparator) && separators_.at(end)) break;
      classes |= byteClass;
    }
    const bool ascii = !(classes & notASCII);
    // A long run of ASCII letters and digits may be a token.
    return WordSpan{at, end, ascii, (classes & testSign) || (ascii && end - at >= 16)};
  }

  // Counts characters exactly once a count of scalars (never fewer) passes
  // the limit; until then only scalars are counted.
  void append(std::string_view piece, bool ascii) {
    out_.append(piece);
    if (exact_ || ascii) {
      written_ += ascii ? piece.size() : UnicodeText::graphemeCount(piece);
    } else {
      written_ += static_cast<std::size_t>(
          std::count_if(piece.begin(), piece.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
    }
    if (!exact_ && written_ > limit_) {
      written_ = UnicodeText::graphemeCount(out_);
      exact_ = true;
    }
  }

  const std::string& text_;
  std::size_t limit_;
  PassContext& context_;
  Separators separators_;
  std::string out_;
  std::size_t written_ = 0;  // characters, or scalars until exact_
  bool exact_;
};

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
  std::string scrubbed = brokenAtControls(text);
  PassContext context{UnicodeText::isASCII(scrubbed), {}};
  if (!privateStrings.empty()) replacePrivateStrings(scrubbed, context.plain, privateStrings);
  replaceQuotes(scrubbed, context);
  replaceDeviceOwners(scrubbed, context);
  return cut(WordPass(scrubbed, bound, context).run(), bound);
}

bool startsAtKnownRoot(std::string_view text) {
  // The roots are a few characters long; a prefix holds them whole.
  std::size_t length = std::min<std::size_t>(text.size(), 48);
  while (length < text.size() && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
  const std::string_view prefix = text.substr(0, length);
  std::vector<TextCharacter> storage;
  return beginsAtKnownRoot(Chars::of(prefix, UnicodeText::isASCII(prefix), storage));
}

std::size_t pathReach(std::string_view text, std::size_t end) {
  // Read as text that may be outside ASCII: only the words read are looked
  // at, never the whole text.
  PassContext context{false, {}};
  Separators separators(text, context.plain);
  return reachOfPath(text, end, separators, context);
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
