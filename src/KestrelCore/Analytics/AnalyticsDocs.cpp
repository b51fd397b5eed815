/*
 * Renders the analytics taxonomy as Markdown and splices it into a document between the start and
 * end markers. taxonomyMarkdown collects lines for the summary, one table per area in the enum's
 * order, the context properties and every property's kind, and joins them at the end. block wraps
 * that text in both markers, and replacing swaps an existing marked span for a fresh block.
 * kindText and wordList turn a property's kind into the phrase shown in the last table.
 */
#include "KestrelCore/Analytics/AnalyticsDocs.hpp"

#include <algorithm>
#include <vector>

#include "KestrelCore/Analytics/AnalyticsEvent.hpp"

namespace Kestrel::AnalyticsDocs {

namespace {

// A vocabulary with more than this many words is shown by its count instead of being listed.
constexpr std::size_t listedWordsLimit = 40;

// Each cell gets a space before it and " |" after it: {"a", "b"} gives "| a | b |".
std::string tableRow(std::initializer_list<std::string_view> cells) {
  std::string row = "|";
  for (const auto cell : cells) {
    row += ' ';
    row += cell;
    row += " |";
  }
  return row;
}

// A name in backticks, built by appending: g++ 12 at -O3 takes a literal
// put in front of a string for a copy that may overlap and warns.
std::string code(std::string_view name) { return std::string(1, '`').append(name).append(1, '`'); }

// Joins the names, each in backticks, with ", " between them; no names give an empty string.
std::string codeList(const auto& names) {
  std::string out;
  for (const auto& name : names) {
    if (!out.empty()) out += ", ";
    out += code(name);
  }
  return out;
}

// Scans every event on each call; taxonomyMarkdown calls it twice for each area.
std::size_t eventsIn(AnalyticsArea area) {
  const auto events = AnalyticsEvents::allCases();
  return static_cast<std::size_t>(
      std::count_if(events.begin(), events.end(), [area](AnalyticsEvent e) { return AnalyticsEvents::area(e) == area; }));
}

std::string eventProperties(AnalyticsEvent event) {
  std::vector<std::string_view> names;
  for (const auto property : AnalyticsEvents::properties(event)) names.push_back(rawValue(property));
  // An event without properties shows "none" instead of an empty cell.
  return names.empty() ? "none" : codeList(names);
}

}  // namespace

std::string taxonomyMarkdown() {
  const auto events = AnalyticsEvents::allCases();
  const auto properties = AnalyticsProperties::allCases();
  const auto& areas = EnumText<AnalyticsArea>::raw;
  std::vector<std::string> lines;
  lines.push_back("**" + std::to_string(events.size()) + " events in " + std::to_string(areas.size()) + " areas, " +
                  std::to_string(properties.size()) +
                  " properties.** Every event also carries the context properties (below).");
  lines.insert(lines.end(), {"", "| Area | Events |", "|---|---|"});
  // The cast from the index relies on the raw texts being listed in the enum's case order.
  for (std::size_t i = 0; i < areas.size(); ++i) {
    lines.push_back(tableRow({areas[i], std::to_string(eventsIn(static_cast<AnalyticsArea>(i)))}));
  }
  lines.emplace_back();
  for (std::size_t i = 0; i < areas.size(); ++i) {
    const auto area = static_cast<AnalyticsArea>(i);
    lines.push_back("### " + std::string(areas[i]) + " (" + std::to_string(eventsIn(area)) + ")");
    lines.insert(lines.end(), {"", "| Event | When | Properties |", "|---|---|---|"});
    for (const auto event : events) {
      if (AnalyticsEvents::area(event) != area) continue;
      lines.push_back(tableRow({code(rawValue(event)), AnalyticsEvents::about(event), eventProperties(event)}));
    }
    lines.emplace_back();
  }
  lines.insert(lines.end(), {"### Context properties, on every event", ""});
  std::vector<std::string_view> context;
  for (const auto property : AnalyticsProperties::contextProperties()) context.push_back(rawValue(property));
  lines.push_back(codeList(context) + ".");
  lines.insert(lines.end(), {"", "### What each property may hold", "", "| Property | Kind |", "|---|---|"});
  for (const auto property : properties) {
    lines.push_back(tableRow({code(rawValue(property)), kindText(AnalyticsProperties::kind(property))}));
  }
  std::string out;
  // Line feeds go only between lines, so the text ends without one.
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) out += '\n';
    out += lines[i];
  }
  return out;
}

std::string block() {
  return std::string(startMarker) + "\n\n" + taxonomyMarkdown() + "\n\n" + std::string(endMarker);
}

// Both markers are searched from the document's start, so the first of each decides. Nothing is
// returned when either is missing or the end comes first. Everything from the start marker through
// the end marker is replaced, and block writes both markers again, so running this on its own
// output finds the same span.
std::optional<std::string> replacing(std::string_view document) {
  const auto start = document.find(startMarker);
  const auto end = document.find(endMarker);
  if (start == std::string_view::npos || end == std::string_view::npos || start >= end) return std::nullopt;
  std::string out(document.substr(0, start));
  out += block();
  out += document.substr(end + endMarker.size());
  return out;
}

std::string kindText(const AnalyticsPropertyKind& kind) {
  using Case = AnalyticsPropertyKind::Case;
  const auto maximum = std::to_string(kind.maximum);
  switch (kind.kind) {
    case Case::count: return "a whole number from 0 to " + maximum;
    // The token cases dereference the vocabulary, so a kind of these cases must carry one.
    case Case::token: return "one of: " + wordList(*kind.vocabulary());
    case Case::tokens: return "up to " + maximum + " of: " + wordList(*kind.vocabulary());
    case Case::lines: return "up to " + maximum + " scrubbed lines of at most 120 characters; errors only";
    case Case::flag: return "true or false";
    case Case::version: return "a version number (`0.1.3`, `27`) or `unknown`";
    case Case::errorCode: return "an error code: a number, a CONSTANT or `kind_number`";
    case Case::errorDomain: return "Apple's, Swift's or QUIBO's error domain, else `other`";
    case Case::message:
      return "free text, scrubbed (paths, URLs, addresses, names, emails, keys and quoted text removed), at most 200 "
             "characters; errors only";
  }
  // Reached only for a value outside the listed cases, which gets an empty phrase.
  return {};
}

std::string wordList(const AnalyticsWordSet& words) {
  std::vector<std::string_view> sorted(words.words().begin(), words.words().end());
  // Example: 41 words give "41 words (see `AnalyticsVocabulary`)"; 40 or fewer are copied, sorted
  // and listed.
  if (sorted.size() > listedWordsLimit) return std::to_string(sorted.size()) + " words (see `AnalyticsVocabulary`)";
  std::sort(sorted.begin(), sorted.end());
  return codeList(sorted);
}

}  // namespace Kestrel::AnalyticsDocs
