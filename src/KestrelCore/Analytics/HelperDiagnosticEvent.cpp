/*
 * Builds the event's properties from a sanitized copy of the report. Kind, count, SDK version and
 * platform are always set. The optional texts appear only when present. First and last dates
 * become ages in whole seconds before `now`. Breadcrumbs are added only when non-empty. `kindWord`
 * maps the report kind to its vocabulary word.
 */
#include "KestrelCore/Analytics/HelperDiagnosticEvent.hpp"

namespace Kestrel::HelperDiagnosticEvent {

namespace {

// Whole seconds from `then` to `now`, cut toward zero; a date in the future
// counts as now.
std::int64_t ageInSeconds(Date then, Date now) {
  std::int64_t difference = 0;
  // On overflow, a far-past `then` means an enormous age, which is capped at the largest seconds
  // value. Otherwise `then` lies far in the future and counts as now.
  if (__builtin_sub_overflow(now.microsecondsSince1970, then.microsecondsSince1970, &difference)) {
    return then.microsecondsSince1970 < 0 ? INT64_MAX / 1'000'000 : 0;
  }
  // Division cuts toward zero and a negative (future) age becomes 0: 2.9 s gives 2, and −1.5 s
  // gives 0.
  return std::max<std::int64_t>(difference / 1'000'000, 0);
}

}  // namespace

AnalyticsPropertyMap properties(const DiagnosticReport& report, Date now, const std::vector<std::string>& privateStrings) {
  const auto clean = report.sanitized(privateStrings);
  using P = AnalyticsProperty;
  AnalyticsPropertyMap out{
      {P::diagnosticKind, AnalyticsValue(kindWord(clean.kind))},
      {P::count, AnalyticsValue(clean.count)},
      {P::sdkVersion, AnalyticsValue(clean.sdkVersion)},
      {P::helperKind, AnalyticsValue(clean.platform)},
  };
  const std::pair<P, const std::optional<std::string>*> texts[] = {
      {P::stage, &clean.stage}, {P::errorDomain, &clean.domain}, {P::errorCode, &clean.code},
      {P::errorMessage, &clean.message}, {P::route, &clean.route}};
  for (const auto& [property, text] : texts) {
    // Absent texts are left out rather than sent as empty values.
    if (*text) out.emplace(property, AnalyticsValue(**text));
  }
  if (clean.first) out.emplace(P::ageFirstSeconds, AnalyticsValue(ageInSeconds(*clean.first, now)));
  if (clean.last) out.emplace(P::ageLastSeconds, AnalyticsValue(ageInSeconds(*clean.last, now)));
  if (clean.breadcrumbs && !clean.breadcrumbs->empty()) out.emplace(P::breadcrumbs, AnalyticsValue(*clean.breadcrumbs));
  return out;
}

std::string_view kindWord(DiagnosticReport::Kind kind) {
  switch (kind) {
    case DiagnosticReport::Kind::connectFailed: return "connect_failed";
    case DiagnosticReport::Kind::helperError: return "helper_error";
    case DiagnosticReport::Kind::uncleanExit: return "unclean_exit";
    case DiagnosticReport::Kind::other: return "other";
  }
  // Reached only for a value outside the four enumerators.
  return "other";
}

}  // namespace Kestrel::HelperDiagnosticEvent
