#pragma once
// What a Claude Code transcript (JSON lines, one entry per line) tells about
// its conversation, and when the assistant finished a turn. The host finds
// and reads the files; nothing here touches the disk.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "KestrelCore/Agents/SessionSignals.hpp"
#include "KestrelProtocol/Support/Date.hpp"

namespace Kestrel::ClaudeTranscript {

// Title (custom, else AI, else summary, else the first prompt clipped), the
// last readable timestamp in file order (else `modified`), up to 20 file
// names from the last `recentEntries` entries, most recent first, the last
// branch other than HEAD, whether a turn is under way, and whether the
// title was given by the user.
SessionSignals signals(std::string_view jsonl, std::optional<Date> modified, std::size_t recentEntries);

// The time of the first assistant entry, in file order, stamped strictly
// after `after` that ended its turn.
std::optional<Date> finishedTurn(std::string_view jsonl, Date after);

// Source-file names mentioned in free text, in order, repeats included: a
// run of letters, digits, "_", "+" and "-" at a word boundary, a full stop
// and one of the known lower-case extensions, ending at a word boundary.
std::vector<std::string> fileNames(std::string_view text);

// The names fileNames finds are this pattern's matches (ICU syntax), left
// to right without overlaps. Run as it stands, the pattern backtracks over
// every start inside a long run of name characters that no usable full stop
// follows, so fileNames runs it only where a match is sure to start.
inline constexpr std::string_view fileNamePattern =
    R"(\b[A-Za-z0-9_+\-]+\.(swift|m|mm|h|tsx|jsx|ts|js|kt|java|xml|dart|storyboard|xib)\b)";

}  // namespace Kestrel::ClaudeTranscript
