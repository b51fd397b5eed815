// Gradle scripts are edited without parsing them: named blocks are found by
// counting braces over code bytes only, and lines go into a block with the
// block's own indentation.

#include <algorithm>

#include "KestrelCore/Install/TextHelpers.hpp"
#include "KestrelCore/Installers/Android/AndroidInstaller.hpp"

namespace Kestrel {
namespace {

bool isIdentifierByte(char c) noexcept {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Past the end of the literal opened by the one-character quote at `at`: its
// closing quote, or the line feed that ends it unclosed (not part of it).
std::size_t endOfQuotedLiteral(std::string_view script, std::size_t at) noexcept {
  const char quote = script[at];
  std::size_t i = at + 1;
  while (i < script.size()) {
    const char c = script[i];
    if (c == '\\') {
      i += 2;
    } else if (c == '\n') {
      return i;
    } else if (c == quote) {
      return i + 1;
    } else {
      ++i;
    }
  }
  return script.size();
}

// Past the end of what opens at `at` with `opener` and closes at the next
// `closer` found from `searchFrom`; the end of the script when it never does.
std::size_t endAtCloser(std::string_view script, std::size_t searchFrom, std::string_view closer) noexcept {
  const std::size_t close = script.find(closer, std::min(searchFrom, script.size()));
  return close == std::string_view::npos ? script.size() : close + closer.size();
}

// The brace that closes the one at `open`, counting code braces only.
std::optional<std::size_t> matchingBrace(std::string_view script, const AndroidInstaller::CodeMask& mask,
                                         std::size_t open) {
  std::size_t depth = 0;
  for (std::size_t i = open; i < script.size(); ++i) {
    if (!mask[i]) continue;
    if (script[i] == '{') {
      ++depth;
    } else if (script[i] == '}' && --depth == 0) {
      return i;
    }
  }
  return std::nullopt;
}

// The text cut at the line feeds and ";" where `cutsAt(offset)` holds, each
// piece trimmed of spaces and tabs, empty ones dropped.
template <class CutTest>
std::vector<std::string> statementPieces(std::string_view text, CutTest cutsAt) {
  std::vector<std::string> pieces;
  std::size_t from = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && !((text[i] == '\n' || text[i] == ';') && cutsAt(i))) continue;
    const std::string_view piece = text.substr(from, i - from);
    const std::size_t first = piece.find_first_not_of(" \t");
    if (first != std::string_view::npos) {
      pieces.emplace_back(piece.substr(first, piece.find_last_not_of(" \t") + 1 - first));
    }
    from = i + 1;
  }
  return pieces;
}

}  // namespace

AndroidInstaller::CodeMask AndroidInstaller::codeMask(std::string_view script) {
  CodeMask mask(script.size(), true);
  const auto markNonCode = [&](std::size_t from, std::size_t to) {
    std::fill(mask.begin() + static_cast<std::ptrdiff_t>(from), mask.begin() + static_cast<std::ptrdiff_t>(to), false);
  };
  std::size_t i = 0;
  while (i < script.size()) {
    const std::string_view rest = script.substr(i);
    std::size_t end = i;
    if (rest.starts_with("//")) {
      end = std::min(script.find('\n', i), script.size());
    } else if (rest.starts_with("/*")) {
      // Searched past the opening pair, so "/*/" does not close itself.
      end = endAtCloser(script, i + 2, "*/");
    } else if (rest.starts_with("\"\"\"") || rest.starts_with("'''")) {
      // Triple-quoted text has no escapes and runs across lines.
      end = endAtCloser(script, i + 3, rest.substr(0, 3));
    } else if (rest.front() == '"' || rest.front() == '\'') {
      end = endOfQuotedLiteral(script, i);
    } else {
      ++i;
      continue;
    }
    markNonCode(i, end);
    i = end;
  }
  return mask;
}

bool AndroidInstaller::isAfterLineComment(std::string_view script, std::size_t offset) noexcept {
  const std::size_t stop = std::min(offset, script.size());
  char quote = 0;
  for (std::size_t i = lineStart(script, stop); i < stop; ++i) {
    const char c = script[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '/' && i + 1 < stop && script[i + 1] == '/') {
      return true;
    }
  }
  return false;
}

std::optional<AndroidInstaller::Block> AndroidInstaller::findBlock(std::string_view name, std::string_view script,
                                                                   const CodeMask& mask, std::size_t start,
                                                                   std::size_t end) {
  end = std::min(end, script.size());
  if (name.empty() || mask.size() != script.size()) return std::nullopt;
  long depth = 0;
  for (std::size_t i = std::min(start, end); i < end; ++i) {
    if (!mask[i]) continue;
    const char c = script[i];
    if (c == '{') {
      ++depth;
      continue;
    }
    if (c == '}') {
      --depth;
      continue;
    }
    if (depth != 0 || script.substr(i, name.size()) != name) continue;
    const std::size_t after = i + name.size();
    if ((i > 0 && isIdentifierByte(script[i - 1])) || (after < script.size() && isIdentifierByte(script[after]))) {
      continue;
    }
    const std::size_t open = std::min(script.find_first_not_of(" \t\n\r", after), script.size());
    if (open == script.size() || script[open] != '{') continue;
    const std::optional<std::size_t> close = matchingBrace(script, mask, open);
    if (!close) return std::nullopt;
    return Block{open, *close};
  }
  return std::nullopt;
}

std::optional<AndroidInstaller::Block> AndroidInstaller::findBlock(std::string_view name, std::string_view script,
                                                                   std::size_t start, std::size_t end) {
  return findBlock(name, script, codeMask(script), start, end);
}

std::optional<std::string> AndroidInstaller::blockIndent(std::string_view script, Block block) {
  const std::size_t close = std::min(block.close, script.size());
  for (std::size_t line = nextLineStart(script, block.open); line < close; line = nextLineStart(script, line)) {
    const std::size_t stop = std::min(script.find('\n', line), close);
    if (!isBlankRange(script, line, stop)) return indentationAt(script, line);
  }
  return std::nullopt;
}

std::vector<std::string> AndroidInstaller::splitItems(std::string_view text) {
  return statementPieces(text, [](std::size_t) { return true; });
}

std::string AndroidInstaller::reflowBlockItems(std::string_view script, Block block, std::string_view indent) {
  if (block.open >= block.close || block.close > script.size()) return {};
  // Cut only where the separator is code: a ";" or line feed inside a string
  // or comment stays, or re-laying the block would change the string or turn
  // the rest of a line comment into code.
  const CodeMask mask = codeMask(script);
  const std::size_t bodyStart = block.open + 1;
  std::string out;
  for (const std::string& item : statementPieces(script.substr(bodyStart, block.close - bodyStart),
                                                 [&](std::size_t at) { return mask[bodyStart + at]; })) {
    out += indent;
    out += item;
    out += '\n';
  }
  return out;
}

void AndroidInstaller::addLineToBlock(std::string_view line, std::string_view script, Block block,
                                      TextEdits& edits) {
  const std::string indent = blockIndent(script, block).value_or("    " + indentationAt(script, block.open));
  const std::size_t closingLine = lineStart(script, block.close);
  if (block.open < closingLine && isBlankRange(script, closingLine, block.close)) {
    edits.add(closingLine, closingLine, indent + std::string(line) + "\n");
    return;
  }
  edits.add(block.open, block.close + 1,
            "{\n" + reflowBlockItems(script, block, indent) + indent + std::string(line) + "\n}");
}

std::optional<std::string> AndroidInstaller::withoutEmptyBlock(std::string_view name, std::string_view script,
                                                              bool followingBlankFirst) {
  const std::optional<Block> block = findBlock(name, script, 0, script.size());
  if (!block || !isBlankRange(script, block->open + 1, block->close)) return std::nullopt;
  std::size_t from = lineStart(script, block->open);
  std::size_t to = nextLineStart(script, block->close);
  const std::size_t following = nextLineStart(script, to);
  const std::size_t preceding = from > 0 ? lineStart(script, from - 1) : from;
  if (followingBlankFirst && to < script.size() && isBlankRange(script, to, following)) {
    to = following;
  } else if (from > 0 && isBlankRange(script, preceding, from)) {
    from = preceding;
  }
  std::string result(script);
  result.erase(from, to - from);
  return result;
}

std::string_view AndroidInstaller::appendSeparator(std::string_view script) noexcept {
  if (script.empty()) return "";
  int feeds = 0;
  for (std::size_t i = script.size(); i > 0 && feeds < 2; --i) {
    const char c = script[i - 1];
    if (c == '\n') {
      ++feeds;
    } else if (c != '\r') {
      break;
    }
  }
  return feeds >= 2 ? "" : feeds == 1 ? "\n" : "\n\n";
}

}  // namespace Kestrel
