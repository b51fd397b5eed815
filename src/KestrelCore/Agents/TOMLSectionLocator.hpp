#pragma once
// Where one table of a TOML file stands, as a TOML reader sees it: every
// real header line (indented or not, with a comment after it, with bare,
// quoted or dotted keys, of a table or of an array of tables), and the
// key/value lines outside the table's own sections whose keys reach it or
// a table above it. Strings (multi-line ones included), arrays and inline
// tables are skipped whole, so a "[" that opens a line inside a value is
// never a header. One pass over the text, linear in its length; any bytes
// are accepted, and text that is not TOML yields what could be read of it.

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

  struct Header {
    std::size_t lineStart = 0;  // the line's first byte, its indentation included
    std::size_t start = 0;      // the opening "["
    std::size_t end = 0;        // the line feed that ends the line, or the text's end
    bool array = false;         // "[[...]]"
    Relation relation = Relation::unrelated;
    std::string child;  // for a descendant: its key right below the located table
  };

  // A key/value at the top level or in a table above the located one whose
  // key reaches the located table (the table written another way: a dotted
  // key, an inline table) or a table above it (which closes that table).
  struct KeyValue {
    std::size_t lineStart = 0;
    std::size_t start = 0;  // the key's first byte
    std::size_t end = 0;    // the line feed that ends its last line, or the text's end
    Relation relation = Relation::unrelated;
    bool inlineTable = false;  // the value is written "{ ... }"
    // For an ancestor whose value is an inline table: the key/values in it
    // that define the located table or keys inside it.
    std::vector<Range> held;
  };

  TOMLSectionLocator(std::string_view text, std::span<const std::string> tablePath);

  const std::vector<Header>& headers() const { return headers_; }
  const std::vector<KeyValue>& keyValues() const { return keyValues_; }
  // The first header that opens the located table itself ("[a.b]", not "[[a.b]]").
  const Header* table() const;
  // Where a section that runs from `from` ends: at the line feed before the
  // first header line that starts after `from`, or at the text's end.
  std::size_t sectionEnd(std::size_t from) const;
  // True when the text ends inside a string, array or inline table that
  // never closes: a table added at the end would be read as part of it.
  bool endsOpen() const { return endsOpen_; }

  // The body of a basic string (between its quotes) with its escapes read;
  // an escape TOML does not know stays as written.
  static std::string basicStringValue(std::string_view body);

 private:
  std::string_view text_;
  std::vector<Header> headers_;
  std::vector<KeyValue> keyValues_;
  bool endsOpen_ = false;
};

}  // namespace Kestrel
