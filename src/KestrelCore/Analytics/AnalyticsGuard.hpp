#pragma once
// What stands between the host's analytics calls and its sink: only the
// properties an event allows, with each value cleaned by its kind, so that
// only known words, bounded numbers and scrubbed text leave the library.
// Whatever does not fit is dropped without notice.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "KestrelCore/Analytics/AnalyticsEvent.hpp"
#include "KestrelCore/Analytics/AnalyticsValue.hpp"

namespace Kestrel {

using AnalyticsPropertyMap = std::map<AnalyticsProperty, AnalyticsValue>;
// Cleaned properties by wire name, ready for the sink.
using AnalyticsPayload = std::map<std::string, AnalyticsValue, std::less<>>;

namespace AnalyticsGuard {

AnalyticsPayload sanitize(AnalyticsEvent event, const AnalyticsPropertyMap& properties,
                          const std::vector<std::string>& privateStrings);
std::optional<AnalyticsValue> sanitize(const AnalyticsValue& value, const AnalyticsPropertyKind& kind,
                                       const std::vector<std::string>& privateStrings);
// A word of `words`, or "other" (even for a set without it).
std::string token(std::string_view text, const AnalyticsWordSet& words);
// "appLaunched" → "app_launched"; upper case by Unicode's case properties.
std::string snakeCase(std::string_view text);

// Events the host's analytics client library builds itself (above all
// "$exception" with its stack traces and step trails) are held to the same
// vocabulary before they leave: none for an event outside it; ordinary keys
// cleaned like our own events; "$" keys only from `sdkKeys`, and on an
// exception the free text, paths and identifiers of the payload scrubbed.
// A `properties` value that is no object reads as an empty one.
std::optional<nlohmann::json> sanitizeSDKEvent(std::string_view event, const nlohmann::json& properties,
                                               const std::vector<std::string>& privateStrings);
bool isKnownEvent(std::string_view name);
// The reserved names of the client library's event format that may pass.
const std::set<std::string, std::less<>>& sdkKeys();
// 1 to 120 of ASCII letters, digits and "_.$<>:-+": a type or module name
// that carries nothing personal.
bool isPlainIdentifier(std::string_view text);

}  // namespace AnalyticsGuard

}  // namespace Kestrel
