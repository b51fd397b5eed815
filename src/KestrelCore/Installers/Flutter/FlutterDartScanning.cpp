// Dart text scanning without a parser: enough to tell code from comments and
// strings, find calls of a function and add an import line.

#include <array>
#include <memory>

#include "KestrelCore/Installers/Flutter/FlutterInstaller.hpp"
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

// Whether a match of the name at `name` whose parentheses close at `close`
// is a declaration or a bodiless signature rather than a call.
bool isDartDeclaration(std::string_view bytes, const FlutterInstaller::CodeMask& mask, std::size_t name,
                       std::size_t close) {
  std::optional<std::size_t> after;
  for (std::size_t i = close + 1; i < bytes.size(); ++i) {
    if (mask[i] && !isDartBlank(bytes[i])) {
      after = i;
      break;
    }
  }
  if (after) {
    const std::string_view rest = bytes.substr(*after);
    if (rest.front() == '{' || rest.starts_with("=>") || rest.starts_with("async")) return true;
  }
  std::optional<std::size_t> before;
  for (std::size_t i = name; i > 0; --i) {
    if (mask[i - 1] && !isDartBlank(bytes[i - 1])) {
      before = i - 1;
      break;
    }
  }
  if (!before) return false;
  const bool semicolonAfter = after && bytes[*after] == ';';
  const char p = bytes[*before];
  if (p == '?' || (p == '>' && (*before == 0 || bytes[*before - 1] != '='))) return semicolonAfter;
  if (isDartIdentifierByte(p)) {
    std::size_t wordStart = *before;
    while (wordStart > 0 && isDartIdentifierByte(bytes[wordStart - 1])) --wordStart;
    if (isCallKeyword(bytes.substr(wordStart, *before + 1 - wordStart))) return false;
    return semicolonAfter;
  }
  return false;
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
  const std::size_t n = bytes.size();
  const std::size_t m = name.size();
  if (m == 0) return std::nullopt;
  for (std::size_t p = bytes.find(name, start); p != std::string_view::npos && p + m < n;
       p = bytes.find(name, p + 1)) {
    if (!mask[p]) continue;
    if (p > 0 && (isDartIdentifierByte(bytes[p - 1]) || bytes[p - 1] == '.')) continue;
    std::size_t open = p + m;
    while (open < n && isDartBlank(bytes[open])) ++open;
    if (open >= n || bytes[open] != '(') continue;
    std::size_t depth = 0;
    std::optional<std::size_t> close;
    for (std::size_t i = open; i < n; ++i) {
      if (!mask[i]) continue;
      if (bytes[i] == '(') {
        ++depth;
      } else if (bytes[i] == ')' && --depth == 0) {
        close = i;
        break;
      }
    }
    if (!close) return std::nullopt;
    if (isDartDeclaration(bytes, mask, p, *close)) continue;
    return CallLocation{p, open, *close};
  }
  return std::nullopt;
}

bool FlutterInstaller::isWrappedVariable(std::string_view argument, std::string_view text) {
  return isWrappedVariable(argument, text, codeMask(text));
}

bool FlutterInstaller::isWrappedVariable(std::string_view argument, std::string_view text, const CodeMask& mask) {
  if (mask.size() != text.size()) return isWrappedVariable(argument, text);
  if (argument.empty() || (argument.front() >= '0' && argument.front() <= '9')) return false;
  for (const char c : argument) {
    if (!isDartIdentifierByte(c)) return false;
  }
  if (text.find("QuiboFlutter.wrap(") == std::string_view::npos) return false;
  std::string codeView(text);
  for (std::size_t i = 0; i < codeView.size(); ++i) {
    if (!mask[i]) codeView[i] = ' ';
  }
  // The argument is a plain identifier, so it can stand in the pattern as it is.
  const std::string source = "\\b" + std::string(argument) + "\\s*=\\s*QuiboFlutter\\.wrap\\(";
  UErrorCode status = U_ZERO_ERROR;
  UParseError where;
  std::unique_ptr<icu::RegexPattern> pattern(icu::RegexPattern::compile(
      icu::UnicodeString::fromUTF8(icu::StringPiece(source.data(), static_cast<std::int32_t>(source.size()))), 0,
      where, status));
  if (U_FAILURE(status) || !pattern) return false;
  std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(status));
  if (U_FAILURE(status) || !matcher) return false;
  return UTF8PatternSearch::contains(*matcher, codeView, UTF8PatternSearch::projectFileTimeLimit);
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
