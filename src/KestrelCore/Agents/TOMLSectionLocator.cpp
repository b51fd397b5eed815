#include "KestrelCore/Agents/TOMLSectionLocator.hpp"

#include <algorithm>
#include <optional>

#include "KestrelProtocol/Support/UnicodeText.hpp"

namespace Kestrel {
namespace {

using Relation = TOMLSectionLocator::Relation;
using Range = TOMLSectionLocator::Range;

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

bool isLineEnd(char c) { return c == '\n' || c == '\r'; }

// A key path read one segment at a time and compared with the located
// table's path as it grows. Of the key below the table only its place is
// kept, so a copy costs the same whatever the key's length.
class PathMatch {
 public:
  explicit PathMatch(std::span<const std::string> target) : target_(target) {}

  void push(std::string_view segment, Range written) {
    if (!diverged_) {
      if (length_ < target_.size()) {
        diverged_ = segment != target_[length_];
      } else if (length_ == target_.size()) {
        below_ = written;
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
  Range below() const { return below_; }
  bool deeper() const { return !diverged_ && length_ > target_.size() + 1; }

 private:
  std::span<const std::string> target_;
  std::size_t length_ = 0;
  bool diverged_ = false;
  Range below_;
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
  // To the last byte of the line's end (the line feed, also of a carriage
  // return and line feed, or a carriage return alone), which is not
  // consumed; or to the text's end.
  void toLineEnd() {
    while (!done() && !isLineEnd(text[at])) ++at;
    if (is('\r') && ahead(1, '\n')) ++at;
  }
  // Past the line end at `at`, when there is one.
  void pastLineEnd() {
    if (!done()) ++at;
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
      const std::size_t begin = at;
      if (!keySegment(scratch, segment)) return false;
      path.push(segment, {begin, at});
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
      if (isLineEnd(d) || d == '#' || (inContainer && (d == ',' || d == ']' || d == '}'))) return;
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
      for (at = body; !done() && text[at] != quote && !isLineEnd(text[at]);) {
        if (quote == '"' && text[at] == '\\') {
          escaped = true;
          if (ahead(1, '\n') || ahead(1, '\r')) break;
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
    for (++at; !done() && !isLineEnd(text[at]);) {
      if (text[at] == quote) {
        ++at;
        return;
      }
      at += basic && text[at] == '\\' && !ahead(1, '\n') && !ahead(1, '\r') ? 2 : 1;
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

bool TOMLSectionLocator::isBareKey(std::string_view key) {
  return !key.empty() && std::all_of(key.begin(), key.end(), isBareKeyCharacter);
}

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

TOMLSectionLocator::TOMLSectionLocator(std::string_view text, std::span<const std::string> tablePath,
                                       std::size_t mark)
    : text_(text), markEnd_(text.size()) {
  Scanner scan(text, text.starts_with("\xEF\xBB\xBF") ? 3 : 0);
  PathMatch scope(tablePath);  // the top level
  // The kept header whose section is still open: the next header line of
  // any kind closes it.
  std::size_t open = std::string_view::npos;
  while (!scan.done()) {
    const std::size_t lineStart = scan.at;
    scan.skipBlanks();
    if (scan.is('[')) {
      if (open != std::string_view::npos) headers_[open].sectionEnd = lineStart - 1;
      open = std::string_view::npos;
      if (lineStart > mark && markEnd_ == text.size()) markEnd_ = lineStart - 1;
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
        readable = scan.done() || isLineEnd(scan.text[scan.at]) || scan.is('#');
      }
      // A line that opens with "[" but does not read as a header still
      // ends the table above it, and its keys belong to no table we know.
      if (!readable) path.diverge();
      scan.toLineEnd();
      header.relation = path.relation();
      if (header.relation != Relation::unrelated) {
        header.end = scan.at;
        header.sectionEnd = text.size();
        header.below = path.below();
        open = headers_.size();
        headers_.push_back(header);
      }
      scope = path;
    } else if (!scan.done() && !isLineEnd(scan.text[scan.at]) && !scan.is('#')) {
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
          KeyValue keyValue{lineStart, start,       scan.at,      valueStart, key.relation(),
                            inlineTable, key.below(), key.deeper(), {}};
          if (keyValue.relation == Relation::ancestor && inlineTable) {
            keyValue.held = heldEntries(text.substr(0, valueEnd), valueStart, key);
          }
          keyValues_.push_back(std::move(keyValue));
        }
      }
    }
    scan.toLineEnd();
    scan.pastLineEnd();
  }
  endsOpen_ = scan.endedOpen;
}

const TOMLSectionLocator::Header* TOMLSectionLocator::table() const {
  const auto found = std::find_if(headers_.begin(), headers_.end(), [](const Header& header) {
    return header.relation == Relation::same && !header.array;
  });
  return found == headers_.end() ? nullptr : &*found;
}

bool TOMLSectionLocator::keyIs(Range written, std::string_view key) const {
  const std::string_view raw = text_.substr(written.begin, written.end - written.begin);
  if (raw.size() < 2 || (raw.front() != '"' && raw.front() != '\'')) return raw == key;
  const std::string_view body = raw.substr(1, raw.size() - 2);
  // An escape makes the written body longer than what it reads as, never shorter.
  if (raw.front() == '\'' || body.find('\\') == std::string_view::npos) return body == key;
  return body.size() >= key.size() && basicStringValue(body) == key;
}

}  // namespace Kestrel
