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
// addresses, UUIDs, keys, JSON Web Tokens, file and host names and long
// tokens to fixed placeholders, and the words are joined with single
// spaces. A path that starts at a known root takes the words after it that
// continue it (see pathReach). A result over `limit` characters keeps its
// first max(limit - 1, 1) and "…"; a negative limit counts as 0. The time
// taken grows linearly with the text (and with the private strings).
std::string message(std::string_view text, const std::vector<std::string>& privateStrings = {},
                    std::int64_t limit = maxMessageLength);

// Whether the text begins with a path from a known root: the home folders
// of macOS and Linux ("/Users/", "/home/", "/root/"), "/private/", "/var/",
// "/tmp/", "/Volumes/", any drive, which holds Windows's ("C:\\", "d:/"), or
// "~/" (ASCII case aside).
bool startsAtKnownRoot(std::string_view text);

// Folder and file names hold spaces ("Application Support", "Tax Return
// 2023.pdf"), which a scan word by word would end the path at. For a path
// that starts at a known root and whose last word ends at `end` of `text`,
// where the path ends once the words after it, separated by spaces alone,
// are read: a word with a "/" or "\\" in it, or that reads as a file name
// (a name, a dot and an extension of ASCII letters and digits), carries the
// path through it and the words before it; prose (a word of lower-case
// letters, with an apostrophe or hyphen inside), a new path, a quotation, a
// key and value, a URL, an opening bracket before a word without a
// separator, a line break or other control character, and punctuation
// after a word end it. So "open /Users/sam/Library/Application
// Support/Acme Corp/key.pem failed" loses all but "open" and "failed".
// Returns `end` when no word continues it.
std::size_t pathReach(std::string_view text, std::size_t end);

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
