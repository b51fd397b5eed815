// The small formatters of the ticket tools' answers, and the cache of the
// ticket list's lines. An agent reads these lines: their separators, units
// and words are part of the interface.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <limits>

#include "KestrelCore/MCP/MCPHandler.hpp"
#include "KestrelCore/TicketStore/TicketStore.hpp"
#include "KestrelProtocol/Support/UnicodeText.hpp"

namespace kestrel {
namespace {

using nlohmann::json;

// For example, 1500 gives "[1500 ms] ", trailing space included.
std::string timePrefix(std::int64_t t) { return "[" + std::to_string(t) + " ms] "; }

// Trailing slashes are dropped except for a lone "/". Examples: "a/b/" gives "b", "/" and "///"
// give "/", "file" gives "file", and "" gives "".
std::string lastComponent(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  const std::size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos || path.size() == 1 ? path : path.substr(slash + 1));
}

// Returns nullptr when arguments is not an object or lacks the key. The pointer points into
// arguments, so it is valid only while arguments lives.
const json* typedMember(const json& arguments, std::string_view key) {
  if (!arguments.is_object()) return nullptr;
  const auto found = arguments.find(key);
  return found == arguments.end() ? nullptr : &*found;
}

// A status code is preferred over an error text, and "?" means neither was recorded.
std::string statusText(const NetworkRequest& request) {
  if (request.status) return std::to_string(*request.status);
  if (request.error) return *request.error;
  return "?";
}

}  // namespace

// Same shape as errorResult but without isError, which clients read as success.
nlohmann::json MCPHandler::textResult(std::string text) {
  return {{"content", json::array({{{"type", "text"}, {"text", std::move(text)}}})}};
}

nlohmann::json MCPHandler::errorResult(std::string text) {
  return {{"content", json::array({{{"type", "text"}, {"text", std::move(text)}}})}, {"isError", true}};
}

// No trailing newline; an empty vector gives "".
std::string MCPHandler::joined(const std::vector<std::string>& lines) {
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += '\n';
    text += lines[i];
  }
  return text;
}

// ---- arguments ----

std::optional<std::string> MCPHandler::stringArgument(const json& arguments, std::string_view key) {
  // A value of the wrong type, such as a number under a string key, is treated as absent.
  const json* value = typedMember(arguments, key);
  if (!value || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

// Accepts signed integers, unsigned ones up to INT64_MAX, and integral floats in range. For
// example 3.0 gives 3, while 3.5, 2^63 and the string "3" give nullopt.
std::optional<std::int64_t> MCPHandler::integerArgument(const json& arguments, std::string_view key) {
  const json* value = typedMember(arguments, key);
  if (!value) return std::nullopt;
  // nlohmann reports unsigned values as integers too, so they are excluded here and range-checked
  // below.
  if (value->is_number_integer() && !value->is_number_unsigned()) return value->get<std::int64_t>();
  if (value->is_number_unsigned()) {
    const auto number = value->get<std::uint64_t>();
    if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(number);
  }
  if (value->is_number_float()) {
    const double number = value->get<double>();
    // 2^63 itself does not fit; every double below it that is integral does.
    if (!std::isfinite(number) || std::trunc(number) != number || number < -9223372036854775808.0 ||
        number >= 9223372036854775808.0) {
      return std::nullopt;
    }
    return static_cast<std::int64_t>(number);
  }
  return std::nullopt;
}

std::optional<bool> MCPHandler::booleanArgument(const json& arguments, std::string_view key) {
  const json* value = typedMember(arguments, key);
  if (!value || !value->is_boolean()) return std::nullopt;
  return value->get<bool>();
}

// Any JSON number, integer or float, is accepted and returned as a double.
std::optional<double> MCPHandler::numberArgument(const json& arguments, std::string_view key) {
  const json* value = typedMember(arguments, key);
  if (!value || !value->is_number()) return std::nullopt;
  return value->get<double>();
}

// ---- the ticket list ----

std::vector<std::string> MCPHandler::listingLines(const std::vector<std::string>& ids) const {
  // Each id yields one line: id, "done " or "open " (same width), place, and quoted note,
  // separated by two spaces. An entry that can't be read yields "(unreadable)" instead.
  std::vector<std::string> lines;
  lines.reserve(ids.size());
  for (const std::string& id : ids) {
    if (const auto entry = listingEntry(id)) {
      const char* status = store_.isDone(id) ? "done " : "open ";
      lines.push_back(id + "  " + status + "  " + entry->first + "  \"" + entry->second + "\"");
    } else {
      lines.push_back(id + "  (unreadable)");
    }
  }
  return lines;
}

// Cached entries are keyed by id and valid only while the ticket file's stamp equals the stored
// one. Without a stamp, the ticket is loaded every time and never cached.
std::optional<std::pair<std::string, std::string>> MCPHandler::listingEntry(const std::string& id) const {
  // Through the store's folder-name rule, so no id names a file outside it.
  const std::filesystem::path file = store_.folder(id) / "ticket.json";
  const std::optional<TicketIndexer::Stamp> stamp = TicketIndexer::stamp(file.string());
  if (stamp) {
    auto hit = listings_.withLock([&](auto& listings) -> std::optional<std::pair<std::string, std::string>> {
      const auto found = listings.find(id);
      // A stale stamp counts as a miss, and the ticket is reloaded below.
      if (found == listings.end() || !(found->second.stamp == *stamp)) return std::nullopt;
      return std::pair{found->second.place, found->second.note};
    });
    if (hit) return hit;
  }

  std::optional<Ticket> ticket;
  try {
    // Any load failure makes the entry unreadable rather than failing the whole list.
    ticket = store_.load(id);
  } catch (const std::exception&) {
    return std::nullopt;
  }

  // Place is the primary target's source when known. Otherwise it is the top candidate's file
  // name, line and "?", for example "Views/Home.swift" at 42 gives "Home.swift:42?". Otherwise it
  // is "unresolved".
  std::string place = "unresolved";
  const std::optional<Target> primary = ticket->primaryTarget();
  if (primary && primary->source) {
    place = primary->source->display();
  } else if (ticket->enrichment && !ticket->enrichment->candidates.empty()) {
    const ScoredLocation& first = ticket->enrichment->candidates.front();
    place = lastComponent(first.file) + ":" + std::to_string(first.line) + "?";
  }
  std::pair<std::string, std::string> entry{std::move(place), ticket->note.text};

  if (stamp) {
    listings_.withLock([&](auto& listings) {
      // The cache is cleared wholesale when full, which keeps it at most listingLimit entries
      // without tracking age.
      if (listings.size() >= listingLimit) listings.clear();
      // The stamp was taken before the load, so a file changed in between is stored under the
      // older stamp and reloaded on the next call.
      listings[id] = Listing{*stamp, entry.first, entry.second};
    });
  }
  return entry;
}

// Read under the same lock that guards listingEntry's cache.
std::size_t MCPHandler::listingCacheSize() const {
  return listings_.withLock([](auto& listings) { return listings.size(); });
}

// ---- console, network, timeline ----

std::optional<LogLine::Level> MCPHandler::parseLevel(std::string_view name) {
  // The position in the raw-name table is cast to the enum, so the table must list names in enum
  // order. Matching is exact and case-sensitive.
  const auto& names = EnumText<LogLine::Level>::raw;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == name) return static_cast<LogLine::Level>(i);
  }
  return std::nullopt;
}

// Lines below the minimum level are dropped. A window keeps times from -window to window, for
// example 500 keeps -500 to 500. A negative window keeps nothing, and noWindow turns the time test
// off.
std::vector<LogLine> MCPHandler::filterConsole(const std::vector<LogLine>& lines, LogLine::Level minimum,
                                               std::int64_t window, bool noWindow) {
  std::vector<LogLine> kept;
  for (const LogLine& line : lines) {
    if (line.level < minimum) continue;
    // Compared on both sides rather than through |t|, which overflows for
    // the most negative time.
    if (!noWindow && (window < 0 || line.t < -window || line.t > window)) continue;
    kept.push_back(line);
  }
  return kept;
}

std::vector<std::string> MCPHandler::consoleLines(const std::vector<LogLine>& lines) {
  std::vector<std::string> out;
  out.reserve(lines.size());
  for (const LogLine& line : lines) {
    // For example "[120 ms] error Net: timeout": time prefix, level, optional source with a colon,
    // then the message.
    std::string text = timePrefix(line.t) + std::string(rawValue(line.level)) + " ";
    if (line.source) text += *line.source + ": ";
    text += line.message;
    out.push_back(std::move(text));
  }
  return out;
}

std::vector<NetworkRequest> MCPHandler::filterNetwork(const std::vector<NetworkRequest>& requests, bool failedOnly) {
  // A failed request has an error or a status of 400 or more: 404 is kept, 304 dropped.
  if (!failedOnly) return requests;
  std::vector<NetworkRequest> kept;
  for (const NetworkRequest& request : requests) {
    if (request.error || (request.status && *request.status > 399)) kept.push_back(request);
  }
  return kept;
}

// The duration is appended only when recorded, leaving a trailing space otherwise. Bodies appear
// only when asked for, each on an indented line and cut to bodyLimit grapheme clusters.
std::string MCPHandler::networkLine(const NetworkRequest& request, bool bodies) {
  std::string text =
      timePrefix(request.t) + request.method + " " + request.url + " \u2192 " + statusText(request) + " ";
  if (request.durationMs) text += "(" + std::to_string(*request.durationMs) + " ms)";
  if (bodies && request.requestBody) {
    text += "\n  request body: ";
    text += UnicodeText::graphemePrefix(*request.requestBody, bodyLimit);
  }
  if (bodies && request.responseBody) {
    text += "\n  response body: ";
    text += UnicodeText::graphemePrefix(*request.responseBody, bodyLimit);
  }
  return text;
}

std::vector<std::string> MCPHandler::networkLines(const std::vector<NetworkRequest>& requests, bool bodies) {
  std::vector<std::string> out;
  out.reserve(requests.size());
  for (const NetworkRequest& request : requests) out.push_back(networkLine(request, bodies));
  return out;
}

std::vector<std::string> MCPHandler::timelineLines(const std::vector<Event>& events) {
  std::vector<std::string> out;
  out.reserve(events.size());
  for (const Event& event : events) {
    out.push_back(timePrefix(event.t) + std::string(rawValue(event.kind)) + ": " + event.summary);
  }
  return out;
}

// ---- circles, code, frames ----

std::string MCPHandler::markLine(std::size_t index, const Mark& mark, const Ticket& ticket) {
  // The label comes from the first target whose frame overlaps the mark's bounds. The index shown
  // is 1-based. clipMs is shown as seconds with one decimal, for example 2345 gives " at 2.3 s". A
  // missing or empty note reads "(no note)".
  std::string label = "no element resolved";
  for (const Target& target : ticket.targets) {
    if (!target.frame.intersection(mark.bounds).isEmpty()) {
      label = targetLabel(target);
      break;
    }
  }
  std::string text = std::to_string(index + 1) + ".";
  if (mark.clipMs) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, " at %.1f s", static_cast<double>(*mark.clipMs) / 1000);
    text += buffer;
  }
  text += ": ";
  text += mark.note && !mark.note->empty() ? *mark.note : "(no note)";
  return text + "  [" + label + "]";
}

// Type name, quoted label and source are joined by single spaces, skipping the absent ones; all
// absent gives "".
std::string MCPHandler::targetLabel(const Target& target) {
  std::vector<std::string> parts;
  if (target.typeName) parts.push_back(*target.typeName);
  if (target.label) parts.push_back("\"" + *target.label + "\"");
  if (target.source) parts.push_back(target.source->display());
  std::string text;
  for (std::size_t i = 0; i < parts.size(); ++i) text += (i > 0 ? " " : "") + parts[i];
  return text;
}

// The highlighted line is marked with ">". For example, first 10 and highlighted 11 give "  10
// ..." and "> 11  ...".
std::vector<std::string> MCPHandler::codeLines(const std::vector<std::string>& lines, std::int64_t first,
                                               std::int64_t highlighted) {
  std::vector<std::string> out;
  out.reserve(lines.size());
  std::int64_t number = first;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    out.push_back(std::string(number == highlighted ? ">" : " ") + " " + std::to_string(number) + "  " + lines[k]);
    // A start line near the top of the range (from ticket.json) stops
    // counting rather than overflowing.
    if (number < std::numeric_limits<std::int64_t>::max()) ++number;
  }
  return out;
}

std::vector<std::string> MCPHandler::candidateLines(const std::vector<ScoredLocation>& candidates) {
  std::vector<std::string> out;
  out.reserve(candidates.size());
  for (const ScoredLocation& candidate : candidates) {
    char percent[512];
    // The score is scaled to a rounded percentage, for example 0.876 gives 88.
    std::snprintf(percent, sizeof percent, "%.0f", candidate.score * 100);
    std::string text = "  " + candidate.file + ":" + std::to_string(candidate.line) + "  (" + percent + "%)";
    if (candidate.reason) text += " " + *candidate.reason;
    out.push_back(std::move(text));
  }
  return out;
}

// Returns nullopt for no frames. Ties keep the earlier index because the comparison is strict.
// Example: times 0, 100, 200 and target 150 give index 1.
std::optional<std::size_t> MCPHandler::nearestFrame(const std::vector<Frame>& frames, std::int64_t time) {
  // |t - time| fits in 64 unsigned bits for any two 64-bit times.
  const auto distance = [time](std::int64_t t) {
    return t >= time ? static_cast<std::uint64_t>(t) - static_cast<std::uint64_t>(time)
                     : static_cast<std::uint64_t>(time) - static_cast<std::uint64_t>(t);
  };
  std::optional<std::size_t> best;
  std::uint64_t bestDistance = 0;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const std::uint64_t d = distance(frames[i].t);
    if (!best || d < bestDistance) {
      best = i;
      bestDistance = d;
    }
  }
  return best;
}

// Collects node ids for every mark and may repeat ids; the caller turns them into a set.
std::vector<std::string> MCPHandler::highlightIDs(const std::vector<Mark>& marks, const UISnapshot& snapshot) {
  std::vector<std::string> ids;
  for (const Mark& mark : marks) {
    for (const UINode& node : snapshot.nodes(mark.bounds, 3)) ids.push_back(node.id);
  }
  return ids;
}

// ---- device facts and live results ----

std::string MCPHandler::darkModeLine(bool on) { return std::string("Dark mode: ") + (on ? "on" : "off"); }

std::string MCPHandler::lowPowerLine(bool on) { return std::string("Low Power Mode: ") + (on ? "on" : "off"); }

// Drops absent entries and keeps the order of the rest.
std::vector<std::string> MCPHandler::presentLines(const std::vector<std::optional<std::string>>& lines) {
  std::vector<std::string> out;
  for (const auto& line : lines) {
    if (line) out.push_back(*line);
  }
  return out;
}

// The empty first string makes joined put a blank line before the given line.
std::vector<std::string> MCPHandler::blankThen(std::string line) { return {std::string(), std::move(line)}; }

// Keeps the last 20 lines: 25 lines give indices 5 to 24, and fewer are all kept.
std::vector<std::string> MCPHandler::liveConsoleLines(const std::vector<LogLine>& lines) {
  constexpr std::size_t shown = 20;
  std::vector<std::string> out;
  for (std::size_t i = lines.size() > shown ? lines.size() - shown : 0; i < lines.size(); ++i) {
    out.push_back(std::string(rawValue(lines[i].level)) + " " + lines[i].message);
  }
  return out;
}

std::vector<std::string> MCPHandler::liveRequestLines(const std::vector<NetworkRequest>& requests) {
  std::vector<std::string> out;
  out.reserve(requests.size());
  for (const NetworkRequest& request : requests) {
    out.push_back(request.method + " " + request.url + " \u2192 " + statusText(request));
  }
  return out;
}

// White-space-only text counts as absent, just like a missing value.
std::optional<std::string> MCPHandler::nonBlank(const std::optional<std::string>& text) {
  if (!text || UnicodeText::trimmedWhiteSpace(*text).empty()) return std::nullopt;
  return text;
}

}  // namespace kestrel
