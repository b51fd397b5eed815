/*
 * Turns a captured ticket into the texts written for it: a fenced plain-text summary ending in a
 * request to fix the problem, a one-line pointer to the ticket, a console log, a HAR 1.2 network
 * archive, and a merged, time-sorted list of events. Most captured texts placed in the summary
 * pass through fenceSafe, which cleans them, breaks runs of five dashes, trims blanks and caps the
 * length in graphemes, so that no captured value can stand as a line of its own. Ticket times are
 * milliseconds relative to createdAt. offsetDate turns them into absolute dates, and sortByTime
 * orders them chronologically.
 */
#include "KestrelCore/TicketStore/TicketRenderer.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <utility>

#include <nlohmann/json.hpp>

#include "KestrelCore/TicketStore/DeviceTicketPolicy.hpp"
#include "KestrelProtocol/Support/CodingError.hpp"
#include "KestrelProtocol/Support/JSONWriter.hpp"
#include "KestrelProtocol/Support/URLComponents.hpp"
#include "KestrelProtocol/Support/UnicodeText.hpp"
#include "KestrelProtocol/Support/UntypedJSON.hpp"
#include "KestrelProtocol/Support/PathText.hpp"
#include "KestrelProtocol/Support/SeparatedText.hpp"

namespace Kestrel {
namespace {

constexpr std::string_view ellipsis = "\u2026";
// This run is rewritten as "- - -" wherever fenceSafe finds it in captured text.
constexpr std::string_view fiveDashes = "-----";

// Limits for texts that are shown as stored elsewhere but could still carry a
// line break: a captured line break must never start a line of its own, or it
// could forge the END marker (or anything after it).
constexpr std::int64_t pathLimit = 200;
constexpr std::int64_t deviceDetailLimit = 60;
constexpr std::int64_t branchLimit = 120;

// Examples: plural(1, "tap") gives "1 tap", plural(0, "tap") gives "0 taps", and plural(2,
// "hitch", "es") gives "2 hitches".
std::string plural(std::size_t count, std::string_view noun, std::string_view suffix = "s") {
  std::string out = std::to_string(count);
  out += ' ';
  out += noun;
  if (count != 1) out += suffix;
  return out;
}

// The whole-number part of the hundredfold. Hundredfolds with no 64-bit
// whole-number part saturate to the ends of the meaningful range.
std::string percentage(double fraction) {
  // The value is truncated toward zero, so 0.876 gives "87" and -0.5 gives "-50". NaN gives "0".
  const double hundredfold = fraction * 100;
  if (std::isnan(hundredfold)) return "0";
  constexpr double twoTo63 = 9223372036854775808.0;
  if (hundredfold >= twoTo63) return "100";
  if (hundredfold < -twoTo63) return "0";
  return std::to_string(static_cast<std::int64_t>(hundredfold));
}

// Compares the enum's underlying values, so warning and every level with a larger value count as
// warnings.
bool isWarning(LogLine::Level level) { return level >= LogLine::Level::warning; }

std::string upperCased(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// Seconds of history before the capture, from the earliest time anywhere in
// the ticket. Worked in unsigned magnitudes so that the most negative time has
// a span too.
std::uint64_t timelineSpan(const Ticket& ticket) {
  std::optional<std::int64_t> earliest;
  const auto see = [&earliest](std::int64_t t) {
    if (!earliest || t < *earliest) earliest = t;
  };
  for (const Event& event : ticket.timeline) see(event.t);
  for (const LogLine& line : ticket.console) see(line.t);
  for (const NetworkRequest& request : ticket.network) see(request.t);
  for (const Frame& frame : ticket.attachments.frames) see(frame.t);
  if (!earliest) return 0;
  // When no time is before the capture, the span still reads 1 s, never 0 s.
  if (*earliest >= 0) return 1;
  // Negating in unsigned arithmetic gives INT64_MIN a magnitude of 2^63 instead of overflowing.
  const std::uint64_t magnitude = std::uint64_t{0} - static_cast<std::uint64_t>(*earliest);
  // Rounds half up to whole seconds: -1499 ms gives 1 and -1500 ms gives 2. A span under half a
  // second, such as -200 ms, is raised to 1.
  const std::uint64_t seconds = magnitude / 1000 + (magnitude % 1000 >= 500 ? 1 : 0);
  return std::max<std::uint64_t>(seconds, 1);
}

// `lines[index]` is numbered start + index; past the 64-bit range the number
// is carried unsigned.
std::string codeLineNumber(std::int64_t start, std::size_t index, std::int64_t highlight, bool& highlighted) {
  std::string number;
  highlighted = false;
  // The signed branch is taken only when the start is negative and the index fits in int64. Every
  // other case adds in unsigned arithmetic, where a negative highlight can never match.
  if (start < 0 && index <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    // A negative start plus an index up to INT64_MAX stays within range.
    const std::int64_t n = static_cast<std::int64_t>(static_cast<std::uint64_t>(start) + index);
    number = std::to_string(n);
    highlighted = n == highlight;
  } else {
    const std::uint64_t n = static_cast<std::uint64_t>(start) + index;
    number = std::to_string(n);
    highlighted = highlight >= 0 && n == static_cast<std::uint64_t>(highlight);
  }
  // Right-aligns the number in four columns between two-space margins: start 98 with index 3 gives
  // "   101  ". Longer numbers simply widen the column.
  std::string out = "  ";
  if (number.size() < 4) out.append(4 - number.size(), ' ');
  out += number;
  out += "  ";
  return out;
}

// createdAt + t milliseconds, held within what a Date can hold.
Date offsetDate(Date base, std::int64_t millis) {
  std::int64_t micros = 0;
  // Each step clamps to the int64 end on the side of its sign, so an extreme offset pins the date
  // to the earliest or latest value a Date can hold, instead of wrapping.
  if (__builtin_mul_overflow(millis, std::int64_t{1000}, &micros)) {
    micros = millis < 0 ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
  }
  std::int64_t sum = 0;
  if (__builtin_add_overflow(base.microsecondsSince1970, micros, &sum)) {
    sum = micros < 0 ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
  }
  return Date::fromMicroseconds(sum);
}

nlohmann::json harHeaders(const TextMap& headers) {
  // A TextMap is ordered by its keys' bytes, which for UTF-8 is code point
  // order.
  nlohmann::json list = nlohmann::json::array();
  for (const auto& [name, value] : headers) list.push_back({{"name", name}, {"value", value}});
  return list;
}

std::string asciiLowercased(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

nlohmann::json harEntry(const NetworkRequest& request, const Ticket& ticket) {
  // A request without a duration is recorded as taking 0 ms, and the same value fills the wait
  // timing.
  const std::int64_t time = request.durationMs.value_or(0);

  nlohmann::json queryString = nlohmann::json::array();
  // Query items come only from a URL that parses. An item without a value is written with an empty
  // string.
  if (const auto url = URLComponents::parse(request.url)) {
    for (const auto& item : url->queryItems()) {
      queryString.push_back({{"name", item.name}, {"value", item.value.value_or("")}});
    }
  }

  // A headersSize of -1 is HAR's marker for unknown. The request's bodySize is 0, not -1, when
  // there is no body.
  nlohmann::json requestObject = {
      {"method", request.method},
      {"url", request.url},
      {"httpVersion", "HTTP/1.1"},
      {"headers", harHeaders(request.requestHeaders)},
      {"queryString", std::move(queryString)},
      {"cookies", nlohmann::json::array()},
      {"headersSize", -1},
      {"bodySize", request.requestBody ? request.requestBody->size() : 0},
  };
  if (request.requestBody) {
    // Several spellings of Content-Type: the first in header order wins.
    std::string mimeType = "text/plain";
    for (const auto& [name, value] : request.requestHeaders) {
      if (asciiLowercased(name) == "content-type") {
        mimeType = value;
        break;
      }
    }
    requestObject["postData"] = {{"mimeType", mimeType}, {"text", *request.requestBody}};
  }

  // A missing status is written as 0, and the error text takes the place of statusText. Without a
  // response body, the content size is 0 while bodySize is -1.
  const nlohmann::json responseObject = {
      {"status", request.status.value_or(0)},
      {"statusText", request.error.value_or("")},
      {"httpVersion", "HTTP/1.1"},
      {"headers", harHeaders(request.responseHeaders)},
      {"cookies", nlohmann::json::array()},
      {"content",
       {{"size", request.responseBody ? request.responseBody->size() : 0},
        {"mimeType", request.mimeType.value_or("")},
        {"text", request.responseBody.value_or("")}}},
      {"redirectURL", ""},
      {"headersSize", -1},
      {"bodySize", request.responseBody ? static_cast<std::int64_t>(request.responseBody->size()) : -1},
  };

  // startedDateTime is createdAt shifted by the request's relative time. The comment flags bodies
  // that were cut short at capture.
  return {
      {"startedDateTime", offsetDate(ticket.createdAt, request.t).iso8601()},
      {"time", time},
      {"request", std::move(requestObject)},
      {"response", responseObject},
      {"cache", nlohmann::json::object()},
      {"timings", {{"send", 0}, {"wait", time}, {"receive", 0}}},
      {"comment", request.bodyTruncated.value_or(false) ? "body truncated" : ""},
  };
}

template <class T>
void sortByTime(std::vector<T>& items) {
  // The sort is stable, so items with equal times keep the order they were captured in.
  std::stable_sort(items.begin(), items.end(), [](const T& a, const T& b) { return a.t < b.t; });
}

// The status, else the error text, else `fallback`.
std::string outcome(const NetworkRequest& request, std::string_view fallback) {
  // Examples: a request with status 404 gives "404", and one with only an error gives its text. A
  // request with neither gives the caller's word, "error" in the summary and "pending" in the
  // timeline.
  if (request.status) return std::to_string(*request.status);
  if (request.error) return *request.error;
  return std::string(fallback);
}

}  // namespace

TicketRenderer TicketRenderer::make(std::string productName, std::string toolPrefix) {
  TicketRenderer renderer;
  renderer.productName = std::move(productName);
  renderer.toolPrefix = std::move(toolPrefix);
  return renderer;
}

std::string TicketRenderer::fenceSafe(std::string_view text, std::int64_t limit) {
  std::string cleaned = DeviceTicketPolicy::clean(text, std::numeric_limits<std::size_t>::max(), false);

  // One pass, left to right, over non-overlapping runs: the text stays on
  // one line after a label, so it can never stand as a fence line itself.
  std::string broken;
  broken.reserve(cleaned.size());
  std::size_t from = 0;
  // Each match resumes after the replaced run, so seven dashes become "- - ---", which no longer
  // holds five in a row.
  for (std::size_t at = cleaned.find(fiveDashes); at != std::string::npos; at = cleaned.find(fiveDashes, from)) {
    broken.append(cleaned, from, at - from);
    broken += "- - -";
    from = at + fiveDashes.size();
  }
  broken.append(cleaned, from);

  const std::string_view trimmed = UnicodeText::trimmedBlanks(broken);

  // The limit is checked only after cleaning. Zero or a negative limit always yields an empty
  // text.
  if (limit <= 0) return {};
  const auto max = static_cast<std::uint64_t>(limit);
  if (UnicodeText::graphemeCount(trimmed) <= max) return std::string(trimmed);
  // Keeps limit-1 graphemes and adds the ellipsis, so a cut text is exactly limit graphemes long:
  // limit 5 on "abcdefg" gives "abcd…".
  std::string cut(UnicodeText::graphemePrefix(trimmed, static_cast<std::size_t>(max - 1)));
  cut += ellipsis;
  return cut;
}

std::string TicketRenderer::signedMillis(std::int64_t millis) {
  // Only positive values get a sign added: 12 gives "+12", 0 gives "0", and -5 keeps its own "-5".
  return millis > 0 ? "+" + std::to_string(millis) : std::to_string(millis);
}

std::string TicketRenderer::shortURL(std::string_view text) {
  const auto url = URLComponents::parse(text);
  if (!url) return std::string(text);
  std::string path = URLComponents::percentDecoded(url->path);
  if (!path.empty()) return path;
  if (url->host && !url->host->empty()) return *url->host;
  return std::string(text);
}

std::string TicketRenderer::summary(const Ticket& ticket, const std::optional<std::string>& folder,
                                    bool mcpAvailable) const {
  // Builds the header, the preamble and BEGIN marker, then the fenced ticket lines (note, place,
  // screen, device, page, timeline, network, console, crash), then END. Git, code, file and tool
  // lines follow, and the closing request comes last.
  std::vector<std::string> lines;
  const std::optional<Target> primary = ticket.primaryTarget();
  const Enrichment* enrichment = ticket.enrichment ? &*ticket.enrichment : nullptr;
  const ScoredLocation* firstCandidate =
      enrichment && !enrichment->candidates.empty() ? &enrichment->candidates.front() : nullptr;

  lines.push_back(brandMark + " " + productName + " ticket " + ticket.id);
  lines.emplace_back(untrustedPreamble);
  lines.emplace_back(beginMarker);

  if (const std::string note = fenceSafe(ticket.note.text, 600); !note.empty()) {
    lines.push_back("Note:     \"" + note + "\"");
  } else {
    lines.emplace_back("Note:     (no note)");
  }

  if (primary) {
    std::string line = "Where:    ";
    if (primary->source) {
      line += fenceSafe(primary->source->file, pathLimit) + ":" + std::to_string(primary->source->line);
      // An exact target shows "(exact)". A text match shows its confidence as a whole percentage.
      line += primary->kind == Target::Kind::textMatch ? " (best match, " + percentage(primary->confidence) + "%)"
                                                       : std::string(" (exact)");
    } else if (firstCandidate) {
      // With no source on the primary target, the top enrichment candidate is shown instead,
      // always labelled as a best match.
      line += fenceSafe(firstCandidate->file, pathLimit) + ":" + std::to_string(firstCandidate->line) +
              " (best match, " + percentage(firstCandidate->score) + "%)";
    } else {
      line += "unresolved";
    }
    std::vector<std::string> element;
    if (primary->typeName) element.push_back(fenceSafe(*primary->typeName, 80));
    if (primary->label) element.push_back("\"" + fenceSafe(*primary->label, 120) + "\"");
    if (const std::string text = SeparatedText::joined(element, " "); !text.empty()) line += "  " + text;
    if (!primary->ancestors.empty()) {
      std::vector<std::string> names;
      // At most the first three ancestors are shown, joined by arrows.
      for (std::size_t i = 0; i < primary->ancestors.size() && i < 3; ++i) {
        names.push_back(fenceSafe(primary->ancestors[i], 60));
      }
      line += " in " + SeparatedText::joined(names, " \u2192 ");
    }
    lines.push_back(std::move(line));
  }

  {
    std::vector<std::string> items;
    std::vector<const Target*> ranked;
    for (const Target& target : ticket.targets) ranked.push_back(&target);
    // Targets are ordered by rank, keeping capture order on ties. Only positions 1 and 2 are
    // listed, and targets without a source are skipped.
    std::stable_sort(ranked.begin(), ranked.end(), [](const Target* a, const Target* b) { return a->rank < b->rank; });
    for (std::size_t i = 1; i < ranked.size() && i < 3; ++i) {
      if (const auto& source = ranked[i]->source) {
        items.push_back(fenceSafe(source->display(), pathLimit) + " (" + percentage(ranked[i]->confidence) + "%)");
      }
    }
    // Candidates are added only when the primary target has no source. They show only the file's
    // last path component and line, starting from the second candidate.
    if (enrichment && (!primary || !primary->source)) {
      for (std::size_t i = 1; i < enrichment->candidates.size() && i < 3; ++i) {
        const ScoredLocation& candidate = enrichment->candidates[i];
        const std::string display =
            std::string(PathText::lastComponent(candidate.file)) + ":" + std::to_string(candidate.line);
        items.push_back(fenceSafe(display, pathLimit) + " (" + percentage(candidate.score) + "%)");
      }
    }
    if (!items.empty()) lines.push_back("Also:     " + SeparatedText::joined(items, ", "));
  }

  {
    std::vector<std::string> screenParts;
    if (ticket.screen) {
      if (ticket.screen->name) screenParts.push_back(fenceSafe(*ticket.screen->name, 80));
      if (ticket.screen->viewController) screenParts.push_back(fenceSafe(*ticket.screen->viewController, 80));
    }
    std::string screenText = SeparatedText::joined(screenParts, " \u00B7 ");
    if (screenText.empty()) screenText = "unknown screen";
    const AppInfo& app = ticket.app;
    // A missing version leaves an empty slot, and a missing configuration shows "?". The capture
    // mode reads "in the app" for exact and "on screen" otherwise.
    lines.push_back("Screen:   " + screenText + " \u00B7 " + fenceSafe(app.name, 60) + " " +
                    (app.version ? fenceSafe(*app.version, 30) : std::string()) + " (" +
                    (app.configuration ? fenceSafe(*app.configuration, 30) : std::string("?")) + ") \u00B7 " +
                    (ticket.mode == CaptureMode::exact ? "in the app" : "on screen"));
  }

  {
    const DeviceInfo& device = ticket.device;
    // The model, OS name and version are capped together at 120 graphemes. Text size, appearance
    // and fold posture are appended only when known.
    std::string line =
        "Device:   " + fenceSafe(device.modelLine() + " \u00B7 " + device.osName + " " + device.osVersion, 120);
    if (device.textSize) line += " \u00B7 text " + fenceSafe(*device.textSize, deviceDetailLimit);
    if (device.darkMode) line += *device.darkMode ? " \u00B7 dark" : " \u00B7 light";
    if (device.foldPosture) line += " \u00B7 " + fenceSafe(*device.foldPosture, deviceDetailLimit);
    lines.push_back(std::move(line));
  }

  if (ticket.screen && ticket.screen->route) {
    const std::string& route = *ticket.screen->route;
    // A page line appears only for http, https and file routes. Parts that fenceSafe empties are
    // dropped before joining.
    if (route.starts_with("http://") || route.starts_with("https://") || route.starts_with("file://")) {
      std::vector<std::string> parts;
      if (ticket.screen->name) parts.push_back(fenceSafe(*ticket.screen->name, 100));
      parts.push_back(fenceSafe(route, 300));
      std::erase_if(parts, [](const std::string& part) { return part.empty(); });
      lines.push_back("Page:     " + SeparatedText::joined(parts, " \u00B7 "));
    }
  }

  {
    const auto count = [&ticket](Event::Kind kind) {
      return static_cast<std::size_t>(std::count_if(ticket.timeline.begin(), ticket.timeline.end(),
                                                    [kind](const Event& event) { return event.kind == kind; }));
    };
    std::string line = "Timeline: last " + std::to_string(timelineSpan(ticket)) + " s \u00B7 " +
                       plural(count(Event::Kind::tap), "tap") + " \u00B7 " +
                       plural(count(Event::Kind::screen), "screen change");
    if (ticket.health && !ticket.health->hitches.empty()) {
      const auto& hitches = ticket.health->hitches;
      // Hitches are compared by duration. On a tie, max_element keeps the first one found.
      const auto worst = std::max_element(hitches.begin(), hitches.end(),
                                          [](const Hitch& a, const Hitch& b) { return a.ms < b.ms; });
      line += " \u00B7 " + plural(hitches.size(), "hitch", "es") + " (worst " + std::to_string(worst->ms) + " ms)";
    }
    lines.push_back(std::move(line));
  }

  if (!ticket.network.empty()) {
    std::string line = "Network:  " + plural(ticket.network.size(), "request");
    std::size_t failedCount = 0;
    std::vector<std::string> descriptions;
    // Every failure is counted, but only the first three in capture order are described.
    for (const NetworkRequest& request : ticket.network) {
      if (!request.failed()) continue;
      ++failedCount;
      if (descriptions.size() < 3) {
        descriptions.push_back(
            fenceSafe(request.method + " " + shortURL(request.url) + " \u2192 " + outcome(request, "error"), 160));
      }
    }
    if (failedCount == 0) {
      line += ", none failed";
    } else {
      line += ", " + std::to_string(failedCount) + " failed: " + SeparatedText::joined(descriptions, "; ");
    }
    lines.push_back(std::move(line));
  }

  {
    std::vector<const LogLine*> warnings;
    for (const LogLine& line : ticket.console) {
      if (isWarning(line.level)) warnings.push_back(&line);
    }
    std::string line = "Console:  " + plural(ticket.console.size(), "line");
    if (!warnings.empty()) line += ", " + std::to_string(warnings.size()) + " warning/error";
    lines.push_back(std::move(line));
    // Starts three before the end, so only the last three warnings are listed, each indented under
    // the Console label.
    for (std::size_t i = warnings.size() > 3 ? warnings.size() - 3 : 0; i < warnings.size(); ++i) {
      const LogLine& warning = *warnings[i];
      lines.push_back("          [" + signedMillis(warning.t) + " ms] " + std::string(rawValue(warning.level)) + ": " +
                      fenceSafe(warning.message, 140));
    }
  }

  if (ticket.health && ticket.health->crash) {
    lines.push_back("Crash:    " + fenceSafe(ticket.health->crash->name, 60) + ": " +
                    fenceSafe(ticket.health->crash->reason, 160));
  }

  // Lines after END sit outside the fence, yet their captured parts still go through fenceSafe.
  lines.emplace_back(endMarker);

  if (enrichment && enrichment->git) {
    const GitInfo& git = *enrichment->git;
    std::string line = "Git:      branch " + (git.branch ? fenceSafe(*git.branch, branchLimit) : std::string("?"));
    std::optional<std::string_view> focus;
    // The focus file is the primary target's source if it has one, else the top candidate.
    if (primary && primary->source) {
      focus = primary->source->file;
    } else if (firstCandidate) {
      focus = firstCandidate->file;
    }
    if (focus) {
      const std::string_view name = PathText::lastComponent(*focus);
      // A file counts as dirty when any dirty path ends with the focus file's last component.
      const bool dirty = std::any_of(git.dirtyFiles.begin(), git.dirtyFiles.end(),
                                     [name](const std::string& file) { return file.ends_with(name); });
      line += " \u00B7 " + fenceSafe(name, pathLimit) + (dirty ? " has uncommitted changes" : " unchanged");
    }
    lines.push_back(std::move(line));
  }

  if (enrichment && enrichment->code) {
    const CodeContext& code = *enrichment->code;
    lines.push_back("Code (" + fenceSafe(PathText::lastComponent(code.file), pathLimit) + "):");
    for (std::size_t i = 0; i < code.lines.size(); ++i) {
      bool highlighted = false;
      // Each code line gets a right-aligned number, and the line whose number equals highlightLine
      // is marked as circled.
      std::string line = codeLineNumber(code.startLine, i, code.highlightLine, highlighted);
      line += fenceSafe(code.lines[i], 110);
      if (highlighted) line += "   \u2190 circled";
      lines.push_back(std::move(line));
    }
  }

  if (folder) {
    // screenshot.png, crop.png and the log, HAR, timeline and ticket files are always listed.
    // frames/ appears only when there are frames, and clip.mp4 only with a clip.
    std::vector<std::string> names = {"screenshot.png", "crop.png"};
    if (!ticket.attachments.frames.empty()) {
      names.push_back("frames/ (" + std::to_string(ticket.attachments.frames.size()) + ")");
    }
    names.insert(names.end(), {"console.log", "network.har", "timeline.json", "ticket.json"});
    if (ticket.attachments.clip) names.emplace_back("clip.mp4");
    lines.push_back("Files:    " + *folder + "/  " + SeparatedText::joined(names, " \u00B7 "));
  }

  // The tool names are formed as toolPrefix plus a fixed suffix, so one prefix names all four.
  if (mcpAvailable) {
    lines.push_back("More:     call " + toolPrefix + "_get_ticket / " + toolPrefix + "_get_network / " + toolPrefix +
                    "_get_console / " + toolPrefix + "_get_frame with id " + ticket.id);
  }

  lines.emplace_back("Please fix this. Look at crop.png first; the circled element is the problem.");
  return SeparatedText::joined(lines, "\n");
}

std::string TicketRenderer::kestrelLine(const Ticket& ticket, const std::optional<std::string>& folder,
                                        std::string_view home) const {
  std::string quoted = ticket.note.text;
  // Double quotes in the note become single quotes before it is capped at 100 graphemes, so the
  // note cannot close the quotes it is printed in.
  std::replace(quoted.begin(), quoted.end(), '"', '\'');
  const std::string note = fenceSafe(quoted, 100);

  std::string out = brandMark + " " + productName + " ticket " + ticket.id;
  if (!note.empty()) out += ": \"" + note + "\"";
  out += "\nRead it with " + toolPrefix + "_get_ticket (id " + ticket.id + ")";
  if (folder) {
    // Only a whole leading path component is the home folder: "/Users/me2"
    // is not inside "/Users/me".
    std::string_view base = home;
    while (!base.empty() && base.back() == '/') base.remove_suffix(1);
    const std::string_view path = *folder;
    const bool inHome = !home.empty() && (path == base || (path.starts_with(base) && path.size() > base.size() &&
                                                           path[base.size()] == '/'));
    out += " or ";
    out += inHome ? "~" + std::string(path.substr(base.size())) : std::string(path);
    out += "/ticket.md";
  }
  out += ", then fix it.";
  return out;
}

std::string TicketRenderer::consoleLine(const LogLine& line) {
  std::string level = upperCased(rawValue(line.level));
  // The upper-cased level is padded with spaces to at least seven characters, so messages line up
  // after shorter level names.
  if (level.size() < 7) level.append(7 - level.size(), ' ');
  std::string out = "[" + signedMillis(line.t) + " ms] " + level + " ";
  if (line.source) out += *line.source + ": ";
  out += line.message;
  return out;
}

std::string TicketRenderer::consoleLog(const Ticket& ticket) const {
  // Sorts a copy, so the ticket's console keeps its captured order. Every line ends with a
  // newline, and an empty console gives an empty text.
  std::vector<LogLine> sorted = ticket.console;
  sortByTime(sorted);
  std::string out;
  for (const LogLine& line : sorted) {
    out += consoleLine(line);
    out += '\n';
  }
  return out;
}

std::string TicketRenderer::har(const Ticket& ticket) const {
  try {
    std::vector<NetworkRequest> sorted = ticket.network;
    sortByTime(sorted);
    nlohmann::json entries = nlohmann::json::array();
    for (const NetworkRequest& request : sorted) entries.push_back(harEntry(request, ticket));
    const nlohmann::json document = {
        {"log",
         {{"version", "1.2"}, {"creator", {{"name", productName}, {"version", "1"}}}, {"entries", std::move(entries)}}},
    };
    return UntypedJSON::write(document, JSONWriterOptions{.pretty = true, .escapeSlashes = true});
  } catch (const EncodingError&) {
    return "{}";
  }
}

std::vector<Event> TicketRenderer::mergedTimeline(const Ticket& ticket) const {
  // Starts from the timeline as captured. Warnings and errors from the console, and network
  // requests, are added only where the timeline has no event of that kind at the same millisecond.
  std::vector<Event> result = ticket.timeline;

  std::set<std::string> keys;
  std::set<std::int64_t> requestTimes;
  for (const Event& event : ticket.timeline) {
    keys.insert(std::to_string(event.t) + "|" + std::string(rawValue(event.kind)));
    if (event.kind == Event::Kind::request) requestTimes.insert(event.t);
  }

  for (const LogLine& line : ticket.console) {
    if (!isWarning(line.level)) continue;
    // The key always uses "warning", so an error is also skipped when a warning event already sits
    // at its time.
    if (keys.contains(std::to_string(line.t) + "|warning")) continue;
    result.push_back(Event{.t = line.t,
                           .kind = line.level == LogLine::Level::warning ? Event::Kind::warning : Event::Kind::error,
                           .summary = fenceSafe(line.message, 160),
                           .detail = std::nullopt});
  }

  for (const NetworkRequest& request : ticket.network) {
    // Inserting the time both tests and records it, so a second request at the same millisecond is
    // dropped as well.
    if (!requestTimes.insert(request.t).second) continue;
    std::string summary = request.method + " " + shortURL(request.url) + " \u2192 " + outcome(request, "pending");
    if (request.durationMs) summary += " (" + std::to_string(*request.durationMs) + " ms)";
    result.push_back(Event{.t = request.t, .kind = Event::Kind::request, .summary = std::move(summary), .detail = {}});
  }

  // Stable sorting keeps timeline events ahead of added console entries, and those ahead of added
  // requests, whenever their times are equal.
  sortByTime(result);
  return result;
}

}  // namespace Kestrel
