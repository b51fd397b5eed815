#include "KestrelCore/Agents/TOMLSectionLocator.hpp"

#include <algorithm>
#include <cstring>
#include <optional>

#include "KestrelProtocol/Support/UnicodeText.hpp"

namespace Kestrel {
namespace {

using Relation = TOMLSectionLocator::Relation;

bool isBlank(char c) { return c == ' ' || c == '\t'; }

bool isBareKeyCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

std::optional<char32_t> hexScalar(std::string_view digits) {
  char32_t value = 0;
  for (const char c : digits) {
    const int digit = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                             : -1;
    if (digit < 0) return std::nullopt;
    value = value << 4 | static_cast<char32_t>(digit);
  }
  if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
  return value;
}

// A key path read one segment at a time and compared with the located
// table's path as it grows.
class PathMatch {
 public:
  explicit PathMatch(std::span<const std::string> target) : target_(target) {}

  void push(std::string_view segment) {
    if (!diverged_) {
      if (length_ < target_.size()) {
        diverged_ = segment != target_[length_];
      } else if (length_ == target_.size()) {
        child_ = segment;
      }
    }
    ++length_;
  }
  void diverge() { diverged_ = true; }

  Relation relation() const {
    if (diverged_) return Relation::unrelated;
    if (length_ < target_.size()) return Relation::ancestor;
    return length_ == target_.size() ? Relation::same : Relation::descendant;
  }
  const std::string& child() const { return child_; }

 private:
  std::span<const std::string> target_;
  std::size_t length_ = 0;
  bool diverged_ = false;
  std::string child_;
};

// A cursor over the text that reads keys and steps over values. Every step
// moves forward, so a whole pass is linear in the text's length.
class Scanner {
 public:
  explicit Scanner(std::string_view source, std::size_t start = 0) : text(source), at(start) {}

  std::string_view text;
  std::size_t at;
  // True once a string, array or inline table has run to the end unclosed.
  bool endedOpen = false;

  bool done() const { return at >= text.size(); }
  bool is(char c) const { return at < text.size() && text[at] == c; }
  bool ahead(std::size_t offset, char c) const { return at + offset < text.size() && text[at + offset] == c; }

  void skipBlanks() {
    while (!done() && isBlank(text[at])) ++at;
  }
  // To the line feed that ends the line, which is not consumed.
  void toLineEnd() {
    if (done()) return;
    const void* found = std::memchr(text.data() + at, '\n', text.size() - at);
    at = found ? static_cast<std::size_t>(static_cast<const char*>(found) - text.data()) : text.size();
  }
  // Blanks, line ends and comments, as they may stand between the members
  // of an inline table.
  void skipSpaceAndComments() {
    for (;;) {
      skipBlanks();
      if (is('\n') || is('\r')) {
        ++at;
      } else if (is('#')) {
        toLineEnd();
      } else {
        return;
      }
    }
  }

  // Segments joined by dots, with blanks around the dots; the blanks after
  // the last segment are skipped too. False when a segment is missing.
  bool keyPath(PathMatch& path) {
    std::string scratch;
    for (;;) {
      std::string_view segment;
      if (!keySegment(scratch, segment)) return false;
      path.push(segment);
      skipBlanks();
      if (!is('.')) return true;
      ++at;
      skipBlanks();
    }
  }

  // Past one value. Inside an array or inline table a bare value also ends
  // at a comma or a closing bracket.
  void skipValue(bool inContainer) {
    if (done()) return;
    const char c = text[at];
    if (c == '"' || c == '\'') return skipString();
    if (c == '[' || c == '{') return skipContainer();
    while (!done()) {
      const char d = text[at];
      if (d == '\n' || d == '#' || (inContainer && (d == ',' || d == ']' || d == '}'))) return;
      ++at;
    }
  }

 private:
  bool keySegment(std::string& scratch, std::string_view& segment) {
    if (done()) return false;
    const char quote = text[at];
    if (quote == '"' || quote == '\'') {
      const std::size_t body = at + 1;
      bool escaped = false;
      for (at = body; !done() && text[at] != quote && text[at] != '\n';) {
        if (quote == '"' && text[at] == '\\') {
          escaped = true;
          if (ahead(1, '\n')) break;
          at = std::min(at + 2, text.size());
        } else {
          ++at;
        }
      }
      if (!is(quote)) return false;
      segment = text.substr(body, at - body);
      ++at;
      if (escaped) {
        scratch = TOMLSectionLocator::basicStringValue(segment);
        segment = scratch;
      }
      return true;
    }
    const std::size_t begin = at;
    while (!done() && isBareKeyCharacter(text[at])) ++at;
    segment = text.substr(begin, at - begin);
    return at > begin;
  }

  // A string of any of the four kinds; a one-line string that is not closed
  // stops before its line feed.
  void skipString() {
    const char quote = text[at];
    const bool basic = quote == '"';
    if (ahead(1, quote) && ahead(2, quote)) {
      for (at += 3; !done();) {
        if (basic && text[at] == '\\') {
          at = std::min(at + 2, text.size());
        } else if (text[at] == quote && ahead(1, quote) && ahead(2, quote)) {
          // Up to two more quotes are the content's last characters.
          at += 3;
          for (int extra = 0; extra < 2 && is(quote); ++extra) ++at;
          return;
        } else {
          ++at;
        }
      }
      endedOpen = true;
      return;
    }
    for (++at; !done() && text[at] != '\n';) {
      if (text[at] == quote) {
        ++at;
        return;
      }
      at += basic && text[at] == '\\' && !ahead(1, '\n') ? 2 : 1;
    }
    at = std::min(at, text.size());
  }

  // An array or inline table, nested ones and comments inside included.
  void skipContainer() {
    std::size_t depth = 0;
    while (!done()) {
      switch (text[at]) {
        case '"':
        case '\'': skipString(); break;
        case '#': toLineEnd(); break;
        case '[':
        case '{':
          ++depth;
          ++at;
          break;
        case ']':
        case '}':
          ++at;
          if (--depth == 0) return;
          break;
        default: ++at;
      }
    }
    endedOpen = true;
  }
};

// The key/values of the inline table that opens at `open` whose keys,
// after `parent`, reach the located table. `value` ends where the inline
// table ends, so the reading never passes it.
std::vector<TOMLSectionLocator::Range> heldEntries(std::string_view value, std::size_t open, const PathMatch& parent) {
  std::vector<TOMLSectionLocator::Range> held;
  Scanner scan(value, open + 1);
  for (;;) {
    scan.skipSpaceAndComments();
    if (scan.done() || scan.is('}')) break;
    const std::size_t begin = scan.at;
    PathMatch key = parent;
    if (!scan.keyPath(key) || !scan.is('=')) break;
    ++scan.at;
    scan.skipBlanks();
    scan.skipValue(true);
    if (key.relation() == Relation::same || key.relation() == Relation::descendant) held.push_back({begin, scan.at});
    scan.skipSpaceAndComments();
    if (!scan.is(',')) break;
    ++scan.at;
  }
  return held;
}

}  // namespace

std::string TOMLSectionLocator::basicStringValue(std::string_view body) {
  std::string out;
  out.reserve(body.size());
  for (std::size_t at = 0; at < body.size();) {
    if (body[at] != '\\' || at + 1 == body.size()) {
      out += body[at++];
      continue;
    }
    const char kind = body[at + 1];
    const char simple = kind == 'b'    ? '\b'
                        : kind == 't'  ? '\t'
                        : kind == 'n'  ? '\n'
                        : kind == 'f'  ? '\f'
                        : kind == 'r'  ? '\r'
                        : kind == '"'  ? '"'
                        : kind == '\\' ? '\\'
                                       : '\0';
    if (simple != '\0') {
      out += simple;
      at += 2;
      continue;
    }
    const std::size_t digits = kind == 'u' ? 4 : kind == 'U' ? 8 : 0;
    const std::optional<char32_t> scalar =
        digits > 0 && at + 2 + digits <= body.size() ? hexScalar(body.substr(at + 2, digits)) : std::nullopt;
    if (scalar) {
      UnicodeText::appendUTF8(out, *scalar);
      at += 2 + digits;
    } else {
      out += body[at++];  // not an escape TOML knows: kept as written
    }
  }
  return out;
}

TOMLSectionLocator::TOMLSectionLocator(std::string_view text, std::span<const std::string> tablePath) : text_(text) {
  Scanner scan(text, text.starts_with("\xEF\xBB\xBF") ? 3 : 0);
  PathMatch scope(tablePath);  // the top level
  while (!scan.done()) {
    const std::size_t lineStart = scan.at;
    scan.skipBlanks();
    if (scan.is('[')) {
      Header header;
      header.lineStart = lineStart;
      header.start = scan.at;
      header.array = scan.ahead(1, '[');
      scan.at += header.array ? 2 : 1;
      scan.skipBlanks();
      PathMatch path(tablePath);
      bool readable = scan.keyPath(path) && scan.is(']') && (!header.array || scan.ahead(1, ']'));
      if (readable) {
        scan.at += header.array ? 2 : 1;
        scan.skipBlanks();
        readable = scan.done() || scan.is('\n') || scan.is('#') || (scan.is('\r') && scan.ahead(1, '\n'));
      }
      // A line that opens with "[" but does not read as a header still
      // ends the table above it, and its keys belong to no table we know.
      if (!readable) {
        path.diverge();
        header.array = false;
      }
      scan.toLineEnd();
      header.end = scan.at;
      header.relation = path.relation();
      if (header.relation == Relation::descendant) header.child = path.child();
      headers_.push_back(std::move(header));
      scope = std::move(path);
    } else if (!scan.done() && !scan.is('\n') && !scan.is('\r') && !scan.is('#')) {
      const std::size_t start = scan.at;
      PathMatch key = scope;
      if (scan.keyPath(key) && scan.is('=')) {
        ++scan.at;
        scan.skipBlanks();
        const std::size_t valueStart = scan.at;
        const bool inlineTable = scan.is('{');
        scan.skipValue(false);
        const std::size_t valueEnd = scan.at;
        scan.toLineEnd();
        // Keys inside the table's own sections are part of those sections.
        const bool outside = scope.relation() == Relation::ancestor;
        if (outside && key.relation() != Relation::unrelated) {
          KeyValue keyValue{lineStart, start, scan.at, key.relation(), inlineTable, {}};
          if (keyValue.relation == Relation::ancestor && inlineTable) {
            keyValue.held = heldEntries(text.substr(0, valueEnd), valueStart, key);
          }
          keyValues_.push_back(std::move(keyValue));
        }
      }
    }
    scan.toLineEnd();
    if (!scan.done()) ++scan.at;
  }
  endsOpen_ = scan.endedOpen;
}

const TOMLSectionLocator::Header* TOMLSectionLocator::table() const {
  const auto found = std::find_if(headers_.begin(), headers_.end(), [](const Header& header) {
    return header.relation == Relation::same && !header.array;
  });
  return found == headers_.end() ? nullptr : &*found;
}

std::size_t TOMLSectionLocator::sectionEnd(std::size_t from) const {
  const auto next = std::upper_bound(headers_.begin(), headers_.end(), from,
                                     [](std::size_t at, const Header& header) { return at < header.lineStart; });
  return next == headers_.end() ? text_.size() : next->lineStart - 1;
}

}  // namespace Kestrel
