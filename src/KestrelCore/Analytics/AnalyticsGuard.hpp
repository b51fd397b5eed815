#pragma once
// What stands between the host's analytics calls and its sink: only the
// properties an event allows, with each value cleaned by its kind, so that
// only known words, bounded numbers and scrubbed text leave the library.
// Whatever does not fit is dropped without notice.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

}  // namespace AnalyticsGuard

}  // namespace Kestrel
