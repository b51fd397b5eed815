#pragma once
// The text rules the readers of agents' conversation stores share.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "KestrelProtocol/Support/Date.hpp"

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

// Agents stamp their records in seconds or in milliseconds since 1970;
// only a JSON number counts, above 1e11 it is milliseconds (a date in
// seconds that large lies thousands of years ahead), 0 or less is none.
std::optional<Date> date(const nlohmann::json* value);

// Ids that go into file names and links: ASCII letters, digits and "-"
// only (the empty text passes; callers check lengths themselves).
bool isSafeID(std::string_view text);

}  // namespace Kestrel::SessionText
