// Dart text scanning without a parser: enough to tell code from comments and
// strings, find calls of a function and add an import line.

#include <unicode/regex.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>

#include <algorithm>
#include <array>

#include "KestrelCore/Installers/Flutter/FlutterInstaller.hpp"
#include "KestrelProtocol/Support/CompiledPatterns.hpp"
#include "KestrelProtocol/Support/UTF8PatternSearch.hpp"

namespace Kestrel {
namespace {

bool isDartIdentifierByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool isDartBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Where a string literal that opens at `cursor` ends (past its closer, at
// the line feed that ends an unclosed one-quote literal, or at the end).
std::size_t dartLiteralEnd(std::string_view bytes, std::size_t cursor, std::string_view opener) {
  const bool raw = cursor > 0 && bytes[cursor - 1] == 'r' && (cursor == 1 || !isDartIdentifierByte(bytes[cursor - 2]));
  const bool single = opener.size() == 1;
  std::size_t i = cursor + opener.size();
  while (i < bytes.size()) {
    if (bytes.compare(i, opener.size(), opener) == 0) return i + opener.size();
    if (!raw && bytes[i] == '\\') {
      i += 2;
      continue;
    }
    if (single && bytes[i] == '\n') return i;
    ++i;
  }
  return bytes.size();
}

// Where a block comment that opens at `cursor` ends; comments nest.
std::size_t dartBlockCommentEnd(std::string_view bytes, std::size_t cursor) {
  std::size_t depth = 0;
  std::size_t i = cursor;
  while (i < bytes.size()) {
    if (bytes.compare(i, 2, "/*") == 0) {
      ++depth;
      i += 2;
    } else if (bytes.compare(i, 2, "*/") == 0) {
      i += 2;
      if (--depth == 0) return i;
    } else {
      ++i;
    }
  }
  return bytes.size();
}

constexpr std::array<std::string_view, 8> callKeywords = {"return", "await", "yield", "else",
                                                          "throw",  "case",  "do",    "in"};

bool isCallKeyword(std::string_view word) {
  for (const std::string_view keyword : callKeywords) {
    if (word == keyword) return true;
  }
  return false;
}

// Every byte of the text is there to read.
struct NothingTakenOut {
  bool operator()(std::size_t) const { return false; }
};

// What the bytes around a match of a name make of it.
enum class Reading { call, declaration, unreadable };

// Whether `word` stands at `at`, reading the bytes one by one as the
// comparison needs them; none when it comes to a byte taken out.
template <typename TakenOut>
std::optional<bool> wordAt(std::string_view bytes, std::size_t at, std::string_view word, const TakenOut& takenOut) {
  for (std::size_t k = 0; k < word.size(); ++k) {
    if (at + k >= bytes.size()) return false;
    if (takenOut(at + k)) return std::nullopt;
    if (bytes[at + k] != word[k]) return false;
  }
  return true;
}

// Whether a match of the name at `name` whose parentheses close at `close`
// is a call, or a declaration or bodiless signature; unreadable when the
// answer would rest on a byte `takenOut` marks.
template <typename TakenOut>
Reading readMatch(std::string_view bytes, const FlutterInstaller::CodeMask& mask, std::size_t name, std::size_t close,
                  const TakenOut& takenOut) {
  std::optional<std::size_t> after;
  for (std::size_t i = close + 1; i < bytes.size(); ++i) {
    if (takenOut(i)) return Reading::unreadable;
    if (mask[i] && !isDartBlank(bytes[i])) {
      after = i;
      break;
    }
  }
  if (after) {
    for (const std::string_view opener : {std::string_view("{"), std::string_view("=>"), std::string_view("async")}) {
      const std::optional<bool> found = wordAt(bytes, *after, opener, takenOut);
      if (!found) return Reading::unreadable;
      if (*found) return Reading::declaration;
    }
  }
  std::optional<std::size_t> before;
  for (std::size_t i = name; i > 0; --i) {
    if (takenOut(i - 1)) return Reading::unreadable;
    if (mask[i - 1] && !isDartBlank(bytes[i - 1])) {
      before = i - 1;
      break;
    }
  }
  if (!before) return Reading::call;
  const Reading bodiless = after && bytes[*after] == ';' ? Reading::declaration : Reading::call;
  const char p = bytes[*before];
  if (p == '>' && *before > 0 && takenOut(*before - 1)) return Reading::unreadable;
  if (p == '?' || (p == '>' && (*before == 0 || bytes[*before - 1] != '='))) return bodiless;
  if (isDartIdentifierByte(p)) {
    std::size_t wordStart = *before;
    while (wordStart > 0) {
      if (takenOut(wordStart - 1)) return Reading::unreadable;
      if (!isDartIdentifierByte(bytes[wordStart - 1])) break;
      --wordStart;
    }
    if (isCallKeyword(bytes.substr(wordStart, *before + 1 - wordStart))) return Reading::call;
    return bodiless;
  }
  return Reading::call;
}

// The ")" that closes the code "(" at `open`, found by walking on from it
// with a depth over code bytes; none when the text ends first.
std::optional<std::size_t> closingParenthesis(std::string_view bytes, const FlutterInstaller::CodeMask& mask,
                                              std::size_t open) {
  std::size_t depth = 0;
  for (std::size_t i = open; i < bytes.size(); ++i) {
    if (!mask[i]) continue;
    if (bytes[i] == '(') {
      ++depth;
    } else if (bytes[i] == ')' && --depth == 0) {
      return i;
    }
  }
  return std::nullopt;
}

// The first call of `name` at or after `start`. `closeOf` gives the ")"
// closing the "(" after a name, or none when the text ends first, which ends
// the search. The search gives up, unreadable, as soon as it would read a
// byte `takenOut` marks (apart from passing over it looking for the name).
// Walking a text's calls in order looks at each byte a bounded number of
// times apart from `closeOf`: the blanks and comments read around one match
// lie between two code bytes no other match reads past.
template <typename CloseOf, typename TakenOut = NothingTakenOut>
FlutterInstaller::CallSearch firstCall(std::string_view name, std::string_view bytes, std::size_t start,
                                       const FlutterInstaller::CodeMask& mask, const CloseOf& closeOf,
                                       const TakenOut& takenOut = {}) {
  constexpr FlutterInstaller::CallSearch unreadable{std::nullopt, true};
  const std::size_t n = bytes.size();
  const std::size_t m = name.size();
  if (m == 0) return {};
  for (std::size_t p = bytes.find(name, start); p != std::string_view::npos && p + m < n;
       p = bytes.find(name, p + 1)) {
    for (std::size_t k = p; k < p + m; ++k) {
      if (takenOut(k)) return unreadable;
    }
    if (!mask[p]) continue;
    if (p > 0 && takenOut(p - 1)) return unreadable;
    if (p > 0 && (isDartIdentifierByte(bytes[p - 1]) || bytes[p - 1] == '.')) continue;
    std::size_t open = p + m;
    while (open < n && !takenOut(open) && isDartBlank(bytes[open])) ++open;
    if (open < n && takenOut(open)) return unreadable;
    if (open >= n || bytes[open] != '(') continue;
    const std::optional<std::size_t> close = closeOf(open);
    if (!close) return {};
    switch (readMatch(bytes, mask, p, *close, takenOut)) {
      case Reading::unreadable: return unreadable;
      case Reading::declaration: continue;
      case Reading::call: return {FlutterInstaller::CallLocation{p, open, *close}, false};
    }
  }
  return {};
}

bool isPlainName(std::string_view argument) {
  if (argument.empty() || (argument.front() >= '0' && argument.front() <= '9')) return false;
  return std::all_of(argument.begin(), argument.end(), isDartIdentifierByte);
}

// Any byte that may belong to white space as the pattern below reads it:
// ASCII white space and controls, and every byte of a multi-byte character.
bool mayBeWhiteSpace(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte <= 0x20 || byte >= 0x7F;
}

// A name, white space, "=", white space and the wrap call, the name standing
// at a word boundary: the assignment that makes the name a wrapped variable.
icu::RegexMatcher& assignmentMatcher() {
  static const CompiledPatterns& set = CompiledPatterns::make(
      std::array<std::string_view, 1>{R"(\b([A-Za-z_][A-Za-z0-9_]*)\s*=\s*QuiboFlutter\.wrap\()"});
  thread_local CompiledPatterns::Matchers matchers(set);
  return matchers[0];
}

// The names the code of a text assigns from the wrap call. The text is read
// as its code view, every byte outside code a space, and the pattern tried
// once at each place where the wrap call stands in it, anchored at the name
// that the bytes before the call leave as the only one it can match, and
// seeing the whole text around it for the word boundary. Each try reads only
// the bytes back to the previous wrap call, so the whole costs the text's
// length however many calls and wraps it holds.
std::set<std::string, std::less<>> namesAssignedFromWrap(std::string_view text,
                                                         const FlutterInstaller::CodeMask& mask) {
  std::set<std::string, std::less<>> names;
  constexpr std::string_view wrap = FlutterInstaller::wrapCall;
  if (text.find(wrap) == std::string_view::npos) return names;
  std::string view(text);
  for (std::size_t i = 0; i < view.size(); ++i) {
    if (!mask[i]) view[i] = ' ';
  }
  icu::RegexMatcher& matcher = assignmentMatcher();
  UErrorCode status = U_ZERO_ERROR;
  UText* utext = utext_openUTF8(nullptr, view.data(), static_cast<std::int64_t>(view.size()), &status);
  if (U_SUCCESS(status)) {
    matcher.reset(utext);
    matcher.useTransparentBounds(true);
    for (std::size_t call = view.find(wrap); call != std::string::npos; call = view.find(wrap, call + 1)) {
      std::size_t i = call;
      while (i > 0 && mayBeWhiteSpace(view[i - 1])) --i;
      if (i == 0 || view[i - 1] != '=') continue;
      --i;
      while (i > 0 && mayBeWhiteSpace(view[i - 1])) --i;
      std::size_t start = i;
      while (start > 0 && isDartIdentifierByte(view[start - 1])) --start;
      if (start == i) continue;
      status = U_ZERO_ERROR;
      matcher.region(static_cast<std::int64_t>(start), static_cast<std::int64_t>(call + wrap.size()), status);
      matcher.setTimeLimit(UTF8PatternSearch::projectFileTimeLimit, status);
      if (U_FAILURE(status) || !matcher.lookingAt(status) || U_FAILURE(status)) continue;
      const std::int64_t from = matcher.start64(1, status);
      const std::int64_t to = matcher.end64(1, status);
      if (U_SUCCESS(status) && from >= 0 && to > from) {
        names.emplace(view, static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
      }
    }
    // The matcher lives on with the thread; it must not keep a view of text
    // that is about to go.
    static const icu::UnicodeString nothing;
    matcher.useTransparentBounds(false);
    matcher.reset(nothing);
  }
  if (utext != nullptr) utext_close(utext);
  return names;
}

// Whether nothing but white space is code after the directive's ";" on its
// line, and the line feed ending it is code (no comment or string opened
// after the ";" runs on past it).
bool dartDirectiveEndsItsLine(std::string_view text, const FlutterInstaller::CodeMask& mask, std::size_t semicolon,
                              std::size_t feed) {
  const std::size_t end = feed == std::string_view::npos ? text.size() : feed;
  for (std::size_t k = semicolon + 1; k < end; ++k) {
    if (mask[k] && !isDartBlank(text[k])) return false;
  }
  return end == text.size() || mask[end];
}

}  // namespace

FlutterInstaller::CodeMask FlutterInstaller::codeMask(std::string_view bytes) {
  CodeMask mask(bytes.size(), true);
  const auto blank = [&mask](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) mask[i] = false;
  };
  std::size_t cursor = 0;
  while (cursor < bytes.size()) {
    const std::string_view rest = bytes.substr(cursor);
    if (rest.starts_with("//")) {
      std::size_t end = bytes.find('\n', cursor);
      if (end == std::string_view::npos) end = bytes.size();
      blank(cursor, end);
      cursor = end;
    } else if (rest.starts_with("/*")) {
      const std::size_t end = dartBlockCommentEnd(bytes, cursor);
      blank(cursor, end);
      cursor = end;
    } else if (rest.front() == '"' || rest.front() == '\'') {
      const std::string_view triple = rest.front() == '"' ? std::string_view("\"\"\"") : std::string_view("'''");
      const std::string_view opener = rest.starts_with(triple) ? triple : rest.substr(0, 1);
      const std::size_t end = dartLiteralEnd(bytes, cursor, opener);
      blank(cursor, end);
      cursor = end;
    } else {
      ++cursor;
    }
  }
  return mask;
}

std::optional<FlutterInstaller::CallLocation> FlutterInstaller::findCall(std::string_view name, std::string_view bytes,
                                                                         std::size_t start) {
  return findCall(name, bytes, start, codeMask(bytes));
}

std::optional<FlutterInstaller::CallLocation> FlutterInstaller::findCall(std::string_view name, std::string_view bytes,
                                                                         std::size_t start, const CodeMask& mask) {
  // A mask made for another text would be read past its end.
  if (mask.size() != bytes.size()) return findCall(name, bytes, start);
  return firstCall(name, bytes, start, mask, [&](std::size_t open) { return closingParenthesis(bytes, mask, open); })
      .call;
}

bool FlutterInstaller::isWrappedVariable(std::string_view argument, std::string_view text) {
  return isWrappedVariable(argument, text, codeMask(text));
}

bool FlutterInstaller::isWrappedVariable(std::string_view argument, std::string_view text, const CodeMask& mask) {
  if (mask.size() != text.size()) return isWrappedVariable(argument, text);
  return isPlainName(argument) && namesAssignedFromWrap(text, mask).contains(argument);
}

FlutterInstaller::DartCode::DartCode(std::string_view text) : text_(text), mask_(codeMask(text)) {
  std::vector<std::size_t> unclosed;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!mask_[i]) continue;
    if (text[i] == '(') {
      unclosed.push_back(opens_.size());
      opens_.push_back(i);
      closes_.push_back(std::string_view::npos);
    } else if (text[i] == ')' && !unclosed.empty()) {
      closes_[unclosed.back()] = i;
      unclosed.pop_back();
    }
  }
}

std::optional<std::size_t> FlutterInstaller::DartCode::closeOf(std::size_t open) const {
  const auto found = std::lower_bound(opens_.begin(), opens_.end(), open);
  // A "(" outside code is matched the slow way, as it always was.
  if (found == opens_.end() || *found != open) return closingParenthesis(text_, mask_, open);
  const std::size_t close = closes_[static_cast<std::size_t>(found - opens_.begin())];
  if (close == std::string_view::npos) return std::nullopt;
  return close;
}

std::optional<FlutterInstaller::CallLocation> FlutterInstaller::DartCode::findCall(std::string_view name,
                                                                                 std::size_t start) const {
  return firstCall(name, text_, start, mask_, [this](std::size_t open) { return closeOf(open); }).call;
}

FlutterInstaller::CallSearch FlutterInstaller::DartCode::findCall(std::string_view name, std::size_t start,
                                                                  const std::vector<bool>& takenOut) const {
  bool unreadable = false;
  CallSearch search = firstCall(
      name, text_, start, mask_,
      [&](std::size_t open) -> std::optional<std::size_t> {
        // Taking out matched pairs leaves the other code parentheses matched
        // as they were; a "(" outside code is matched by walking, which must
        // not pass a byte taken out.
        if (mask_[open]) return closeOf(open);
        const std::optional<std::size_t> close = closingParenthesis(text_, mask_, open);
        const auto from = takenOut.begin() + static_cast<std::ptrdiff_t>(open);
        const auto to = close ? takenOut.begin() + static_cast<std::ptrdiff_t>(*close) + 1 : takenOut.end();
        if (std::find(from, to, true) == to) return close;
        unreadable = true;
        return std::nullopt;
      },
      [&takenOut](std::size_t i) { return static_cast<bool>(takenOut[i]); });
  if (unreadable) search.unreadable = true;
  return search;
}

bool FlutterInstaller::DartCode::isWrappedVariable(std::string_view argument) const {
  if (!isPlainName(argument)) return false;
  if (!wrappedNames_) wrappedNames_ = namesAssignedFromWrap(text_, mask_);
  return wrappedNames_->contains(argument);
}

std::string FlutterInstaller::addingImport(std::string_view line, std::string_view text) {
  const std::size_t n = text.size();
  const CodeMask mask = codeMask(text);
  std::optional<std::size_t> insertion;
  std::size_t i = 0;
  while (i < n) {
    const std::string_view rest = text.substr(i);
    if (mask[i] && (rest.starts_with("import ") || rest.starts_with("export "))) {
      std::size_t semicolon = i;
      while (semicolon < n && !(mask[semicolon] && text[semicolon] == ';')) ++semicolon;
      const std::size_t from = semicolon < n ? semicolon : n - 1;
      const std::size_t feed = text.find('\n', from);
      const std::size_t lineEnd = feed == std::string_view::npos ? n : feed + 1;
      // A line added after a directive that shares its last line with other
      // code would land inside that code (a function's body, a comment or
      // string that runs on) and change how the rest reads; it goes on its own
      // line before the directive instead, where the directive's keyword follows it.
      insertion = semicolon == n || dartDirectiveEndsItsLine(text, mask, semicolon, feed) ? lineEnd : i;
      i = lineEnd;
    } else {
      const std::size_t feed = text.find('\n', i);
      i = feed == std::string_view::npos ? n : feed + 1;
    }
  }
  const std::size_t at = insertion.value_or(0);
  const std::string_view prefix = text.substr(0, at);
  const std::string_view suffix = text.substr(at);
  std::string result;
  result.reserve(n + line.size() + 3);
  result += prefix;
  if (!prefix.empty() && prefix.back() != '\n') result += '\n';
  result += line;
  result += '\n';
  if (!insertion && !suffix.starts_with('\n') && !suffix.starts_with("\r\n")) result += '\n';
  result += suffix;
  return result;
}

}  // namespace Kestrel
