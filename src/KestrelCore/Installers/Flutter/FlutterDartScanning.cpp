// Dart text scanning without a parser: enough to tell code from comments and
// strings, find calls of a function and add an import line.

#include <unicode/regex.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>

#include <algorithm>
#include <array>

#include "KestrelCore/Installers/Flutter/FlutterDartReading.hpp"
#include "KestrelCore/Installers/Flutter/FlutterInstaller.hpp"
#include "KestrelProtocol/Support/CompiledPatterns.hpp"
#include "KestrelProtocol/Support/UTF8PatternSearch.hpp"

namespace Kestrel {
namespace {

using FlutterDartReading::isBlank;
using FlutterDartReading::isIdentifierByte;

// Whether a match of the name at `name` whose parentheses close at `close`
// is a declaration or a bodiless signature rather than a call.
bool isDartDeclaration(std::string_view bytes, const FlutterInstaller::CodeMask& mask, std::size_t name,
                       std::size_t close) {
  std::size_t following = FlutterDartReading::none;
  for (std::size_t i = close + 1; i < bytes.size(); ++i) {
    if (mask[i] && !isBlank(bytes[i])) {
      following = i;
      break;
    }
  }
  std::size_t preceding = FlutterDartReading::none;
  for (std::size_t i = name; i > 0; --i) {
    if (mask[i - 1] && !isBlank(bytes[i - 1])) {
      preceding = i - 1;
      break;
    }
  }
  return FlutterDartReading::isDeclaration(FlutterDartReading::WholeText{bytes}, following, preceding);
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
// the search. Walking a text's calls in order looks at each byte a bounded
// number of times apart from `closeOf`: the blanks and comments skipped
// around one match lie between two code bytes no other match skips over.
template <typename CloseOf>
std::optional<FlutterInstaller::CallLocation> firstCall(std::string_view name, std::string_view bytes,
                                                        std::size_t start, const FlutterInstaller::CodeMask& mask,
                                                        const CloseOf& closeOf) {
  const std::size_t n = bytes.size();
  const std::size_t m = name.size();
  if (m == 0) return std::nullopt;
  for (std::size_t p = bytes.find(name, start); p != std::string_view::npos && p + m < n;
       p = bytes.find(name, p + 1)) {
    if (!mask[p]) continue;
    if (p > 0 && (isIdentifierByte(bytes[p - 1]) || bytes[p - 1] == '.')) continue;
    std::size_t open = p + m;
    while (open < n && isBlank(bytes[open])) ++open;
    if (open >= n || bytes[open] != '(') continue;
    const std::optional<std::size_t> close = closeOf(open);
    if (!close) return std::nullopt;
    if (isDartDeclaration(bytes, mask, p, *close)) continue;
    return FlutterInstaller::CallLocation{p, open, *close};
  }
  return std::nullopt;
}

bool isPlainName(std::string_view argument) {
  if (argument.empty() || (argument.front() >= '0' && argument.front() <= '9')) return false;
  return std::all_of(argument.begin(), argument.end(), isIdentifierByte);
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
      while (start > 0 && isIdentifierByte(view[start - 1])) --start;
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
    if (mask[k] && !isBlank(text[k])) return false;
  }
  return end == text.size() || mask[end];
}

}  // namespace

FlutterInstaller::CodeMask FlutterInstaller::codeMask(std::string_view bytes) {
  CodeMask mask(bytes.size(), true);
  const FlutterDartReading::WholeText text{bytes};
  const auto readThrough = [](std::size_t) { return FlutterDartReading::none; };
  std::size_t cursor = 0;
  while (cursor < bytes.size()) {
    if (FlutterDartReading::opensPassage(text, cursor)) {
      const std::size_t end = FlutterDartReading::passageEnd(text, cursor, readThrough).end;
      std::fill(mask.begin() + static_cast<std::ptrdiff_t>(cursor), mask.begin() + static_cast<std::ptrdiff_t>(end), false);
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
  return firstCall(name, bytes, start, mask,
                   [&](std::size_t open) { return closingParenthesis(bytes, mask, open); });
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

std::optional<FlutterInstaller::CallLocation> FlutterInstaller::DartCode::findCall(std::string_view name,
                                                                                 std::size_t start) const {
  return firstCall(name, text_, start, mask_, [this](std::size_t open) -> std::optional<std::size_t> {
    const auto found = std::lower_bound(opens_.begin(), opens_.end(), open);
    // A "(" outside code is matched the slow way, as it always was.
    if (found == opens_.end() || *found != open) return closingParenthesis(text_, mask_, open);
    const std::size_t close = closes_[static_cast<std::size_t>(found - opens_.begin())];
    if (close == std::string_view::npos) return std::nullopt;
    return close;
  });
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
