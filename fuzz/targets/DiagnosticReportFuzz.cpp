// A helper's failure report as the Mac receives it: whatever decodes writes
// out and reads back as the same report, and its sanitised copy keeps every
// limit and reads back too.

#include <algorithm>
#include <string>

#include "FuzzTarget.hpp"
#include "KestrelProtocol/Diagnostics/DiagnosticReport.hpp"
#include "KestrelProtocol/Support/UnicodeText.hpp"
#include "RecordRoundTrip.hpp"

KESTREL_FUZZ_TARGET(DiagnosticReport) {
  using namespace Kestrel;
  DiagnosticReport report;
  try {
    report = KestrelJSON::decoder().decode<DiagnosticReport>(data);
  } catch (const DecodingError&) {
    return;
  }
  // Dates are read to the microsecond but written to the millisecond, so the
  // round trip starts from the report as first written.
  Fuzz::roundTrip<DiagnosticReport>(KestrelJSON::encoder(false).encode(report));
  const DiagnosticReport clean = report.sanitized({"Nord Lab", "Anna"});
  const auto listed = [](const auto& words, const std::string& word) {
    return std::find(words.begin(), words.end(), word) != words.end();
  };
  if (clean.count < 1 || clean.count > DiagnosticReport::maxCount) Fuzz::fail("a count out of range");
  if (clean.stage && !listed(DiagnosticReport::stages, *clean.stage)) Fuzz::fail("an unlisted stage");
  if (clean.route && *clean.route != "other" && !listed(DiagnosticReport::routes, *clean.route)) {
    Fuzz::fail("an unlisted route");
  }
  if (!listed(DiagnosticReport::platforms, clean.platform)) Fuzz::fail("an unlisted platform");
  if (clean.message && (clean.message->empty() || UnicodeText::graphemeCount(*clean.message) > 200)) {
    Fuzz::fail("a message out of bounds");
  }
  if (clean.breadcrumbs) {
    if (clean.breadcrumbs->empty() || clean.breadcrumbs->size() > DiagnosticReport::maxBreadcrumbs) {
      Fuzz::fail("too many or no breadcrumbs");
    }
    for (const std::string& line : *clean.breadcrumbs) {
      if (line.empty() || UnicodeText::graphemeCount(line) > DiagnosticReport::maxBreadcrumbLength) {
        Fuzz::fail("a breadcrumb out of bounds");
      }
    }
  }
  if (clean.first && clean.last && *clean.last < *clean.first) Fuzz::fail("dates out of order");
  const std::string written = KestrelJSON::encoder(false).encode(clean);
  if (!(KestrelJSON::decoder().decode<DiagnosticReport>(written) == clean)) Fuzz::fail("a sanitised report changed");
}
