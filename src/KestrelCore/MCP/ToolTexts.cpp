/*
 * Builds the plain-text answers of the ticket tools. The filters return pointers into the caller's
 * log lines and requests, so those vectors must outlive the result and must not be resized while
 * it is in use. The formatters turn pointers or records into one string per line;
 * TextLines::joined glues such a list with line feeds, and ToolResult wraps the text in the JSON
 * content object. Lines stamped with a time share the "[t ms] " prefix, while the live variants
 * drop it and keep fewer fields.
 */
#include "KestrelCore/MCP/ToolTexts.hpp"

#include <cstdio>
#include <limits>
#include <nlohmann/json.hpp>

#include "KestrelProtocol/Model/Ticket.hpp"
#include "KestrelProtocol/Support/UnicodeText.hpp"

namespace Kestrel {
namespace {

using nlohmann::json;

// Example: t = -250 gives "[-250 ms] "; the trailing space separates the prefix from what follows
// it.
std::string timePrefix(std::int64_t t) { return "[" + std::to_string(t) + " ms] "; }

// A recorded status wins over an error text, so a request that has both shows its number; with
// neither, the line shows "?".
std::string statusText(const NetworkRequest& request) {
  if (request.status) return std::to_string(*request.status);
  if (request.error) return *request.error;
  return "?";
}

}  // namespace

json ToolResult::text(std::string text) {
  // One text item inside "content"; error below builds the same shape and adds only the isError
  // flag.
  return {{"content", json::array({{{"type", "text"}, {"text", std::move(text)}}})}};
}

json ToolResult::error(std::string text) {
  return {{"content", json::array({{{"type", "text"}, {"text", std::move(text)}}})}, {"isError", true}};
}

// Example: {"a", "", "b"} gives "a\n\nb", and an empty list gives an empty string; no line feed
// follows the last line.
std::string TextLines::joined(const std::vector<std::string>& lines) {
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += '\n';
    text += lines[i];
  }
  return text;
}

// ---- console, network, timeline ----

std::optional<LogLine::Level> ConsoleTexts::parseLevel(std::string_view name) {
  // The index in the raw name table becomes the level, so the table must list its names in the
  // enum's declared order.
  const auto& names = EnumText<LogLine::Level>::raw;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == name) return static_cast<LogLine::Level>(i);
  }
  return std::nullopt;
}

std::vector<const LogLine*> ConsoleTexts::filter(const std::vector<LogLine>& lines, LogLine::Level minimum,
                                                 std::int64_t window, bool noWindow) {
  std::vector<const LogLine*> kept;
  for (const LogLine& line : lines) {
    // Relies on the levels being declared in rising severity, so that a higher minimum keeps fewer
    // lines.
    if (line.level < minimum) continue;
    // Compared on both sides rather than through |t|, which overflows for
    // the most negative time.
    if (!noWindow && (window < 0 || line.t < -window || line.t > window)) continue;
    kept.push_back(&line);
  }
  return kept;
}

std::vector<std::string> ConsoleTexts::lines(const std::vector<const LogLine*>& lines) {
  std::vector<std::string> out;
  out.reserve(lines.size());
  for (const LogLine* line : lines) {
    // Example: t 120, a level whose raw name is "error", source "net" and message "down" give
    // "[120 ms] error net: down".
    std::string text = timePrefix(line->t) + std::string(rawValue(line->level)) + " ";
    if (line->source) text += *line->source + ": ";
    text += line->message;
    out.push_back(std::move(text));
  }
  return out;
}

std::vector<std::string> ConsoleTexts::liveLines(const std::vector<LogLine>& lines) {
  constexpr std::size_t shown = 20;
  std::vector<std::string> out;
  // Starts at size - 20 when there are more than 20 lines, else at 0; for example, 25 lines keep
  // indices 5 through 24, oldest first.
  for (std::size_t i = lines.size() > shown ? lines.size() - shown : 0; i < lines.size(); ++i) {
    out.push_back(std::string(rawValue(lines[i].level)) + " " + lines[i].message);
  }
  return out;
}

std::vector<const NetworkRequest*> NetworkTexts::filter(const std::vector<NetworkRequest>& requests,
                                                        bool failedOnly) {
  std::vector<const NetworkRequest*> kept;
  for (const NetworkRequest& request : requests) {
    // Status 400 and above counts as failed; a request with neither an error nor a status is kept
    // only when failedOnly is off.
    if (!failedOnly || request.error || (request.status && *request.status > 399)) kept.push_back(&request);
  }
  return kept;
}

std::string NetworkTexts::line(const NetworkRequest& request, bool bodies) {
  std::string text =
      timePrefix(request.t) + request.method + " " + request.url + " \u2192 " + statusText(request) + " ";
  // The duration, when known, ends the first line; each body then follows on its own indented
  // line.
  if (request.durationMs) text += "(" + std::to_string(*request.durationMs) + " ms)";
  if (bodies && request.requestBody) {
    text += "\n  request body: ";
    // Cut to bodyLimit with no marker, so nothing in the line shows that a body was shortened.
    text += UnicodeText::graphemePrefix(*request.requestBody, bodyLimit);
  }
  if (bodies && request.responseBody) {
    text += "\n  response body: ";
    text += UnicodeText::graphemePrefix(*request.responseBody, bodyLimit);
  }
  return text;
}

std::vector<std::string> NetworkTexts::lines(const std::vector<const NetworkRequest*>& requests, bool bodies) {
  std::vector<std::string> out;
  out.reserve(requests.size());
  for (const NetworkRequest* request : requests) out.push_back(line(*request, bodies));
  return out;
}

std::vector<std::string> NetworkTexts::liveLines(const std::vector<NetworkRequest>& requests) {
  std::vector<std::string> out;
  out.reserve(requests.size());
  for (const NetworkRequest& request : requests) {
    // Unlike line(), this has no time prefix, no duration and no bodies.
    out.push_back(request.method + " " + request.url + " \u2192 " + statusText(request));
  }
  return out;
}

std::vector<std::string> TimelineTexts::lines(const std::vector<Event>& events) {
  std::vector<std::string> out;
  out.reserve(events.size());
  for (const Event& event : events) {
    out.push_back(timePrefix(event.t) + std::string(rawValue(event.kind)) + ": " + event.summary);
  }
  return out;
}

// ---- circles and code ----

std::string MarkTexts::line(std::size_t index, const Mark& mark, const Ticket& ticket) {
  std::string label = "no element resolved";
  for (const Target& target : ticket.targets) {
    // Targets are tried in the ticket's order, and the first whose frame overlaps the circle's
    // bounds labels it; with no overlap the default label stays.
    if (!target.frame.intersection(mark.bounds).isEmpty()) {
      label = targetLabel(target);
      break;
    }
  }
  // Numbering shown to the agent starts at 1, although index counts from 0.
  std::string text = std::to_string(index + 1) + ".";
  if (mark.clipMs) {
    char buffer[64];
    // Example: clipMs 1500 gives " at 1.5 s".
    std::snprintf(buffer, sizeof buffer, " at %.1f s", static_cast<double>(*mark.clipMs) / 1000);
    text += buffer;
  }
  text += ": ";
  // An absent note and an empty note both read as "(no note)".
  text += mark.note && !mark.note->empty() ? *mark.note : "(no note)";
  return text + "  [" + label + "]";
}

std::string MarkTexts::targetLabel(const Target& target) {
  std::vector<std::string> parts;
  if (target.typeName) parts.push_back(*target.typeName);
  if (target.label) parts.push_back("\"" + *target.label + "\"");
  if (target.source) parts.push_back(target.source->display());
  std::string text;
  // Parts are joined with single spaces; a target with no type, label or source gives an empty
  // string, which the mark line shows as "[]".
  for (std::size_t i = 0; i < parts.size(); ++i) text += (i > 0 ? " " : "") + parts[i];
  return text;
}

std::vector<std::string> CodeTexts::lines(const std::vector<std::string>& lines, std::int64_t first,
                                          std::int64_t highlighted) {
  std::vector<std::string> out;
  out.reserve(lines.size());
  std::int64_t number = first;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    // Example: first 10 with highlighted 11 gives "  10  x" then "> 11  y"; the marker column
    // keeps the numbers aligned.
    out.push_back(std::string(number == highlighted ? ">" : " ") + " " + std::to_string(number) + "  " + lines[k]);
    // A start line near the top of the range (from ticket.json) stops
    // counting rather than overflowing.
    if (number < std::numeric_limits<std::int64_t>::max()) ++number;
  }
  return out;
}

std::vector<std::string> CodeTexts::candidateLines(const std::vector<ScoredLocation>& candidates) {
  std::vector<std::string> out;
  out.reserve(candidates.size());
  for (const ScoredLocation& candidate : candidates) {
    char percent[512];
    // The score is a fraction that %.0f rounds: 0.834 prints "83".
    std::snprintf(percent, sizeof percent, "%.0f", candidate.score * 100);
    std::string text = "  " + candidate.file + ":" + std::to_string(candidate.line) + "  (" + percent + "%)";
    if (candidate.reason) text += " " + *candidate.reason;
    out.push_back(std::move(text));
  }
  return out;
}

// ---- device facts ----

std::string DeviceTexts::darkModeLine(bool on) { return std::string("Dark mode: ") + (on ? "on" : "off"); }

std::string DeviceTexts::lowPowerLine(bool on) { return std::string("Low Power Mode: ") + (on ? "on" : "off"); }

std::vector<std::string> DeviceTexts::presentLines(const std::vector<std::optional<std::string>>& lines) {
  std::vector<std::string> out;
  for (const auto& line : lines) {
    // Absent entries are dropped, and the present ones keep their order.
    if (line) out.push_back(*line);
  }
  return out;
}

// The empty first entry becomes a blank line once the list is joined.
std::vector<std::string> DeviceTexts::blankThen(std::string line) { return {std::string(), std::move(line)}; }

}  // namespace Kestrel
