#pragma once
// The small formatters of the ticket tools' answers. An agent reads these
// lines: their separators, units and words are part of the interface. Every
// list of lines is joined with single line feeds and no trailing one; ticket
// times are "[t ms] ". All are pure.
//
// The UI tree texts are in ElementTexts.hpp.

#include <cstddef>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "KestrelProtocol/Model/Enrichment.hpp"
#include "KestrelProtocol/Model/Event.hpp"
#include "KestrelProtocol/Model/LogLine.hpp"
#include "KestrelProtocol/Model/Mark.hpp"
#include "KestrelProtocol/Model/NetworkRequest.hpp"
#include "KestrelProtocol/Model/Target.hpp"

namespace Kestrel {

struct Ticket;

// The two result objects of a tool that answers in text.
namespace ToolResult {

// {"content": [{"type": "text", "text": text}]}.
nlohmann::json text(std::string text);
// The same with "isError" true: what the agent should read as a failure.
nlohmann::json error(std::string text);

}  // namespace ToolResult

namespace TextLines {

std::string joined(const std::vector<std::string>& lines);

}  // namespace TextLines

namespace ConsoleTexts {

// The exact, case-sensitive level name.
std::optional<LogLine::Level> parseLevel(std::string_view name);
// The lines at or above the minimum and, unless `noWindow`, within `window`
// ms of the capture; they point into `lines`. A negative window keeps nothing.
std::vector<const LogLine*> filter(const std::vector<LogLine>& lines, LogLine::Level minimum, std::int64_t window,
                                   bool noWindow);
std::vector<std::string> lines(const std::vector<const LogLine*>& lines);
// A live result's new lines: the last 20, level and message only.
std::vector<std::string> liveLines(const std::vector<LogLine>& lines);

}  // namespace ConsoleTexts

namespace NetworkTexts {

// Bodies are cut to their first `bodyLimit` characters, unmarked.
inline constexpr std::size_t bodyLimit = 4000;

// With `failedOnly`, the requests with an error or a status above 399; they
// point into `requests`.
std::vector<const NetworkRequest*> filter(const std::vector<NetworkRequest>& requests, bool failedOnly);
std::string line(const NetworkRequest& request, bool bodies);
std::vector<std::string> lines(const std::vector<const NetworkRequest*>& requests, bool bodies);
// A live result's new requests: method, URL and status only.
std::vector<std::string> liveLines(const std::vector<NetworkRequest>& requests);

}  // namespace NetworkTexts

namespace TimelineTexts {

std::vector<std::string> lines(const std::vector<Event>& events);

}  // namespace TimelineTexts

namespace MarkTexts {

// The circle at `index` (from 0) with the first target it overlaps.
std::string line(std::size_t index, const Mark& mark, const Ticket& ticket);
std::string targetLabel(const Target& target);

}  // namespace MarkTexts

namespace CodeTexts {

// Numbered from `first`, with ">" before the highlighted line.
std::vector<std::string> lines(const std::vector<std::string>& lines, std::int64_t first, std::int64_t highlighted);
std::vector<std::string> candidateLines(const std::vector<ScoredLocation>& candidates);

}  // namespace CodeTexts

namespace DeviceTexts {

std::string darkModeLine(bool on);
std::string lowPowerLine(bool on);
std::vector<std::string> presentLines(const std::vector<std::optional<std::string>>& lines);
// An empty line, then the line: a paragraph of its own once joined.
std::vector<std::string> blankThen(std::string line);

}  // namespace DeviceTexts
}  // namespace Kestrel
