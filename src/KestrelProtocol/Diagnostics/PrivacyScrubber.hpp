#pragma once
// Turns text bound for reports (a helper's failure message, breadcrumbs,
// analytics fields) into values that carry no personal or secret data, and
// narrows short fields to safe shapes. Pure: no state, never fails, and
// every result is valid UTF-8 whatever the input (ill-formed bytes read as
// U+FFFD).
//
// Lengths are counted in user-perceived characters (extended grapheme
// clusters), and cuts never split one.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Kestrel::PrivacyScrubber {

// The length limit callers use for a report's message.
inline constexpr std::int64_t maxMessageLength = 200;

// Control characters become spaces; the private strings (names of people,
// apps, places the caller knows) become "<name>"; quoted text "<text>";
// someone's device ("Anna's iPhone") "<device>"; then each space-separated
// word loses URLs, e-mail addresses, secrets after "key=", paths, IP
// addresses, UUIDs, keys, file and host names and long tokens to fixed
// placeholders, and the words are joined with single spaces. A result over
// `limit` characters keeps its first max(limit - 1, 1) and "…"; a negative
// limit counts as 0. The time taken grows linearly with the text (and with
// the number of private strings).
std::string message(std::string_view text, const std::vector<std::string>& privateStrings = {},
                    std::int64_t limit = maxMessageLength);

// The trimmed, lower-cased text when it is 1 to 40 of a-z, 0-9, "_" (and "-"
// when allowed); otherwise none.
std::optional<std::string> identifier(std::string_view text, bool allowHyphen);

// The trimmed text when it looks like an error domain of a known family (or
// ends in "ErrorDomain"), otherwise "other".
std::string errorDomain(std::string_view text);

// The trimmed text when it is a number, an upper-case name (ERR_TIMEOUT) or
// a lower-case name with a number (http_500); otherwise none.
std::optional<std::string> code(std::string_view text);

// The trimmed text when it is a version of one to three numbers with an
// optional "-" or "+" suffix, or "unknown"; otherwise none.
std::optional<std::string> version(std::string_view text);

}  // namespace Kestrel::PrivacyScrubber
