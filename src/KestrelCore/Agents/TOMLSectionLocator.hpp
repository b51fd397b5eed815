#pragma once
// Where one table of a TOML file stands, as a TOML reader sees it: every
// real header line (indented or not, with a comment after it, with bare,
// quoted or dotted keys, of a table or of an array of tables), and the
// key/value lines outside the table's own sections whose keys reach it or
// a table above it. Strings (multi-line ones included), arrays and inline
// tables are skipped whole, so a "[" that opens a line inside a value is
// never a header. A line ends at a line feed, at a carriage return and line
// feed, or at a carriage return alone: a TOML reader refuses a lone carriage
// return, and reading it as a line end everywhere keeps every step of the
// writer agreeing on where a line stops.
//
// Bound: one pass over the text, each byte read a constant number of times
// whatever the length of its keys (a key is compared once, as it is read,
// and what is kept of it is its place in the text, never a copy), so time
// is linear in the text's length. Memory: one record of constant size for
// each header or key/value that reaches the located table or a table above
// it, plus the ranges of inline tables those hold; nothing for any other
// line, so a file of other headers costs no memory however many it holds.
// Any bytes are accepted; text that is not TOML yields what could be read
// of it.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Kestrel {

class TOMLSectionLocator {
 public:
  // How a statement's whole key path stands to the located table's path.
  enum class Relation {
    unrelated,   // another table, or a header that does not read as one
    ancestor,    // a table the located one lies in (the top level included)
    same,        // the located table itself
    descendant,  // a table or key inside the located one
  };

  struct Range {
    std::size_t begin = 0, end = 0;
    bool operator==(const Range&) const = default;
  };

  // A header line that opens the located table, a table above it or a
  // table inside it; other headers are not kept.
  struct Header {
    std::size_t lineStart = 0;   // the line's first byte, its indentation included
    std::size_t start = 0;       // the opening "["
    std::size_t end = 0;         // the last byte of the line's end, or the text's end
    std::size_t sectionEnd = 0;  // the last byte of the line end before the next header line, or the text's end
    bool array = false;          // "[[...]]"
    Relation relation = Relation::unrelated;
    // For a descendant: its key right below the located table, as written
    // (quotes included); read it with keyIs.
    Range below;
  };

  // A key/value at the top level or in a table above the located one whose
  // key reaches the located table (the table written another way: a dotted
  // key, an inline table) or a table above it (which closes that table).
  struct KeyValue {
    std::size_t lineStart = 0;
    std::size_t start = 0;  // the key's first byte
    std::size_t end = 0;    // the last byte of the line end of its last line, or the text's end
    std::size_t valueStart = 0;
    Relation relation = Relation::unrelated;
    bool inlineTable = false;  // the value is written "{ ... }"
    // For a descendant: its key right below the located table, as written,
    // and whether the key goes further down than that.
    Range below;
    bool deeper = false;
    // For an ancestor whose value is an inline table: the key/values in it
    // that define the located table or keys inside it.
    std::vector<Range> held;
  };

  // `mark` is a place in the text whose section's end is wanted too (see
  // markEnd).
  TOMLSectionLocator(std::string_view text, std::span<const std::string> tablePath,
                     std::size_t mark = std::string_view::npos);

  // The kept headers, in the text's order.
  const std::vector<Header>& headers() const { return headers_; }
  const std::vector<KeyValue>& keyValues() const { return keyValues_; }
  // The first header that opens the located table itself ("[a.b]", not "[[a.b]]").
  const Header* table() const;
  // Where a section that runs from the mark ends: at the last byte of the
  // line end before the first header line that starts after it, or at the
  // text's end.
  std::size_t markEnd() const { return markEnd_; }
  // Whether a key written at `written` (bare, or quoted either way) reads as `key`.
  bool keyIs(Range written, std::string_view key) const;
  // True when the text ends inside a string, array or inline table that
  // never closes: a table added at the end would be read as part of it.
  bool endsOpen() const { return endsOpen_; }

  // The body of a basic string (between its quotes) with its escapes read;
  // an escape TOML does not know stays as written.
  static std::string basicStringValue(std::string_view body);
  // Whether `key` can be written bare (letters, digits, "_" and "-"), as
  // the locator reads bare keys.
  static bool isBareKey(std::string_view key);

 private:
  std::string_view text_;
  std::vector<Header> headers_;
  std::vector<KeyValue> keyValues_;
  std::size_t markEnd_;
  bool endsOpen_ = false;
};

}  // namespace Kestrel
