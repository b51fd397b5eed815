#pragma once
// A handled error (or a crash found later) as the sink receives it: every
// text already scrubbed, the properties cleaned as for "$exception", and the
// breadcrumbs recorded before the report, oldest first.

#include <optional>
#include <string>
#include <vector>

#include "KestrelCore/Analytics/AnalyticsArea.hpp"
#include "KestrelCore/Analytics/AnalyticsGuard.hpp"
#include "KestrelProtocol/Diagnostics/Breadcrumb.hpp"

namespace Kestrel {

struct AnalyticsErrorReport {
  AnalyticsArea area = AnalyticsArea::errors;
  std::string domain;               // a known error domain, or "other"
  std::optional<std::string> code;  // none when absent or not of a safe shape
  std::string message;
  bool handled = true;
  std::optional<std::string> stage;  // a word of the stages, or "other"
  AnalyticsPayload properties;
  std::vector<Breadcrumb> breadcrumbs;

  bool operator==(const AnalyticsErrorReport&) const = default;
};

}  // namespace Kestrel
