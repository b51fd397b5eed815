#pragma once
// Line diffs and unified-diff text, byte for byte predictable: Myers'
// shortest edit script with a fixed tie-break (removals before additions),
// then hunks with a given number of context lines.
//
// Lines compare by canonical equivalence. A line feed alone ends a line; a
// carriage return stays part of its line, and a missing final line feed is
// not marked.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "KestrelProtocol/Support/EnumText.hpp"

namespace Kestrel {

namespace LineDiff {

// One entry of an edit script, with the text of its line. A `same` entry
// carries the old text's line.
struct Op {
  enum class Kind { same, removed, added };

  Kind kind = Kind::same;
  std::string text;

  bool operator==(const Op& other) const;
  std::size_t hashValue() const;
};

// Past this many stored search values (a few tens of megabytes) the changed
// middle is given as all its removals then all its additions: still a
// correct diff, without the memory of a search between two unrelated files.
inline constexpr std::size_t maxStoredSearchValues = std::size_t{16} << 20;

// The lines of a text; a final line feed ends the last line rather than
// starting an empty one.
std::vector<std::string_view> lines(std::string_view text);
// The edit script, with the common head and tail cut off before the search.
std::vector<Op> ops(const std::vector<std::string>& oldLines, const std::vector<std::string>& newLines);
// The search alone, over the whole of both lists.
std::vector<Op> editScript(const std::vector<std::string>& oldLines, const std::vector<std::string>& newLines);
// The unified diff with `context` unchanged lines around each change; empty
// when no line differs.
std::string unified(std::string_view oldText, std::string_view newText, std::string_view from, std::string_view to,
                    std::size_t context);

}  // namespace LineDiff

template <>
struct EnumText<LineDiff::Op::Kind> {
  static constexpr std::string_view typeName = "Kind";
  static constexpr std::array<std::string_view, 3> raw = {"same", "removed", "added"};
};

}  // namespace Kestrel
