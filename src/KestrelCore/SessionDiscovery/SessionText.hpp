#pragma once
// The text rules the readers of agents' conversation stores share.

#include <string>
#include <string_view>

namespace Kestrel::SessionText {

inline constexpr std::size_t maxTitleLength = 80;

// One line: control and format characters become spaces, runs of spaces
// collapse and the ends go (other white space, a no-break space say,
// stays); over 80 user-perceived characters, the first 77 and "...".
// Callers treat the empty text as no title.
std::string cleanTitle(std::string_view text);

// The text as it stands when it has at most `limit` user-perceived
// characters, else its first `limit` - 3 and "..." (`limit` at least 3).
// Counting stops after `limit` + 1 characters, however long the text.
std::string shortened(std::string_view text, std::size_t limit);

}  // namespace Kestrel::SessionText
