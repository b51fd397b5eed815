/*
 * Builds, at compile time, the per-event tables behind the AnalyticsEvents lookups by expanding
 * KESTREL_ANALYTICS_EVENTS once per column: areas, descriptions, property counts, and one flat
 * array holding every event's properties back to back. eventRows turns the counts into offsets, so
 * properties(event) is a subspan of that flat array. Every lookup indexes by the event's
 * underlying value, so the event must be one of the declared cases.
 */
#include "KestrelCore/Analytics/AnalyticsEvent.hpp"

#include <initializer_list>
#include <unordered_map>

namespace Kestrel {

namespace {

constexpr std::size_t eventCount = rawTexts<AnalyticsEvent>().size();

struct EventRow {
  AnalyticsArea area;
  std::string_view about;
  std::size_t firstProperty;
  std::size_t propertyCount;
};

// Every event's properties, one list after another, so that each event's list
// is a view of constant storage.
namespace EventPropertyTable {
using enum AnalyticsProperty;
#define KESTREL_ANALYTICS_EVENT_COUNT(name, wire, area, about, ...) \
  std::initializer_list<AnalyticsProperty>{__VA_ARGS__}.size(),
constexpr std::array<std::size_t, eventCount> counts = {KESTREL_ANALYTICS_EVENTS(KESTREL_ANALYTICS_EVENT_COUNT)};
#undef KESTREL_ANALYTICS_EVENT_COUNT
// __VA_OPT__ adds the trailing comma only for rows that list properties, so a row like
// analyticsEnabled contributes nothing rather than a stray comma.
#define KESTREL_ANALYTICS_EVENT_FLAT(name, wire, area, about, ...) __VA_ARGS__ __VA_OPT__(, )
constexpr AnalyticsProperty flat[] = {KESTREL_ANALYTICS_EVENTS(KESTREL_ANALYTICS_EVENT_FLAT)};
#undef KESTREL_ANALYTICS_EVENT_FLAT
}  // namespace EventPropertyTable

constexpr auto eventRows = [] {
  constexpr std::array<AnalyticsArea, eventCount> areas = {
#define KESTREL_ANALYTICS_EVENT_AREA(name, wire, area, ...) AnalyticsArea::area,
      KESTREL_ANALYTICS_EVENTS(KESTREL_ANALYTICS_EVENT_AREA)
#undef KESTREL_ANALYTICS_EVENT_AREA
  };
  constexpr std::array<std::string_view, eventCount> abouts = {
#define KESTREL_ANALYTICS_EVENT_ABOUT(name, wire, area, about, ...) about,
      KESTREL_ANALYTICS_EVENTS(KESTREL_ANALYTICS_EVENT_ABOUT)
#undef KESTREL_ANALYTICS_EVENT_ABOUT
  };
  std::array<EventRow, eventCount> rows{};
  std::size_t at = 0;
  // Offsets are a running sum of the counts: appLaunched starts at 0 with 5, appQuit at 5 with 2,
  // appUncleanExitSuspected at 7 with 2, and updateCheck at 9.
  for (std::size_t i = 0; i < eventCount; ++i) {
    rows[i] = {areas[i], abouts[i], at, EventPropertyTable::counts[i]};
    at += EventPropertyTable::counts[i];
  }
  return rows;
}();

constexpr auto allEvents = [] {
  std::array<AnalyticsEvent, eventCount> cases{};
  for (std::size_t i = 0; i < cases.size(); ++i) cases[i] = static_cast<AnalyticsEvent>(i);
  return cases;
}();

const EventRow& eventRow(AnalyticsEvent event) { return eventRows[static_cast<std::size_t>(event)]; }

}  // namespace

namespace AnalyticsEvents {

std::optional<AnalyticsEvent> fromWireName(std::string_view wire) {
  // Built once, on the first call; the keys view the constant wire-name texts. If two cases shared
  // a wire name, emplace would keep the first.
  static const auto byWire = [] {
    std::unordered_map<std::string_view, AnalyticsEvent> map;
    for (const auto event : allEvents) map.emplace(rawValue(event), event);
    return map;
  }();
  const auto found = byWire.find(wire);
  if (found == byWire.end()) return std::nullopt;
  return found->second;
}

AnalyticsArea area(AnalyticsEvent event) { return eventRow(event).area; }

std::span<const AnalyticsProperty> properties(AnalyticsEvent event) {
  const auto& row = eventRow(event);
  return std::span<const AnalyticsProperty>(EventPropertyTable::flat).subspan(row.firstProperty, row.propertyCount);
}

std::string_view about(AnalyticsEvent event) { return eventRow(event).about; }

std::span<const AnalyticsEvent> allCases() { return allEvents; }

}  // namespace AnalyticsEvents

}  // namespace Kestrel
