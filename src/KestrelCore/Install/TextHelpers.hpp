#pragma once
// Byte-level line helpers that the file editors share, and the two helpers
// that word lists and commands for the developer.
//
// The line helpers look at single bytes only (line feed, carriage return,
// space, tab), none of which occurs inside a multi-byte UTF-8 sequence, so
// they are safe on any text. Offsets are byte offsets.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace Kestrel {

// Where the line holding `offset` starts (an offset past the end counts as
// the end). The line feed that ends a line belongs to that line.
std::size_t lineStart(std::string_view bytes, std::size_t offset) noexcept;
// Just past the first line feed at or after `offset`, else the end; an
// offset at or past the end is returned as it is.
std::size_t nextLineStart(std::string_view bytes, std::size_t offset) noexcept;
// Whether [start, end) holds only spaces, tabs, carriage returns and line
// feeds; an empty range is blank.
bool isBlankRange(std::string_view bytes, std::size_t start, std::size_t end) noexcept;
// The spaces and tabs that begin the line holding `offset`.
std::string indentationAt(std::string_view bytes, std::size_t offset);
// Spaces and tabs trimmed from both ends; line breaks stay.
std::string_view trimmedSpacesAndTabs(std::string_view text) noexcept;

// One command line for display: each word bare when it holds only letters,
// digits and -_./:=@^%+, (ASCII), else single-quoted with each ' written
// '\''; the words joined by one space.
std::string shellQuoted(const std::vector<std::string>& words);
// "a", "a and b", "a, b and c"; empty for no texts.
std::string joinedList(const std::vector<std::string>& texts);

// The one sentence for files QUIBO refuses to change because their paths
// lead outside the project folder, naming them.
std::string outsideProjectSentence(const std::vector<std::string>& paths);
// The same for files whose way on disk leaves the project folder through
// the link `link` (one of the paths itself, or a folder above them).
std::string outsideLinkSentence(const std::vector<std::string>& paths, std::string_view link);

}  // namespace Kestrel
