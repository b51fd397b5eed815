#pragma once
// A helper's own failure report as the "helper_diagnostic" event's
// properties; the report is cleaned first, so nothing it held leaves as sent.

#include <string>
#include <string_view>
#include <vector>

#include "KestrelCore/Analytics/AnalyticsGuard.hpp"
#include "KestrelProtocol/Diagnostics/DiagnosticReport.hpp"
#include "KestrelProtocol/Support/Date.hpp"

namespace Kestrel::HelperDiagnosticEvent {

AnalyticsPropertyMap properties(const DiagnosticReport& report, Date now, const std::vector<std::string>& privateStrings);
// The word of the diagnostic-kind vocabulary.
std::string_view kindWord(DiagnosticReport::Kind kind);

}  // namespace Kestrel::HelperDiagnosticEvent
