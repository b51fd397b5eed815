/*
 * Decodes a helper's failure report leniently, then narrows it in sanitized(). Each text field is
 * rebuilt through PrivacyScrubber or checked against a fixed word list; only kind and the two
 * dates are copied unchanged, and count is clamped. A numeric code read from JSON becomes its
 * decimal text during decoding.
 */
#include "KestrelProtocol/Diagnostics/DiagnosticReport.hpp"

#include <algorithm>
#include <utility>

#include "KestrelProtocol/Diagnostics/PrivacyScrubber.hpp"
#include "KestrelProtocol/Internal/RecordCoding.hpp"

namespace Kestrel {
namespace {

// Helpers of some platforms send a numeric error code as a JSON number.
std::string decimalTextOfInteger(const JSONValue& value) { return std::to_string(Coding::integerOf(value)); }

// Exact, case-sensitive match; callers pass words already lower-cased by identifier.
template <std::size_t N>
bool isListed(const std::array<std::string_view, N>& words, std::string_view word) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

// A well-formed word outside the list reads as "other"; an ill-formed one as
// none.
template <std::size_t N>
std::optional<std::string> narrowed(const std::string& text, bool allowHyphen,
                                    const std::array<std::string_view, N>& words) {
  // identifier trims, lower-cases and rejects anything outside letters, digits, "_" (and "-" when
  // allowed). So "TCP" becomes "tcp" and stays, "mesh" becomes "other", and "carrier-pigeon"
  // without hyphens allowed is none.
  std::optional<std::string> word = PrivacyScrubber::identifier(text, allowHyphen);
  if (word && !isListed(words, *word)) word = "other";
  return word;
}

}  // namespace

// A peer's report reads whatever it holds: only a "kind" of the wrong JSON
// type fails it.
KESTREL_DEFINE_RECORD(DiagnosticReport, KESTREL_FIELD(kind).defaulted(), KESTREL_FIELD(stage).lenient(),
                      KESTREL_FIELD(domain).lenient(),
                      KESTREL_FIELD(code).readsOtherTypesWith(&decimalTextOfInteger).lenient(),
                      KESTREL_FIELD(message).lenient(), KESTREL_FIELD(count).lenient(),
                      KESTREL_FIELD(first).lenient(), KESTREL_FIELD(last).lenient(),
                      KESTREL_FIELD(sdkVersion).lenient(), KESTREL_FIELD(platform).lenient(),
                      KESTREL_FIELD(route).lenient(), KESTREL_FIELD(breadcrumbs).lenient())

}  // namespace Kestrel

namespace Kestrel {

DiagnosticReport DiagnosticReport::sanitized(const std::vector<std::string>& privateStrings) const {
  // Starts from defaults, so an absent source field stays none, "unknown" or 1.
  DiagnosticReport clean;
  clean.kind = kind;
  if (stage) clean.stage = narrowed(*stage, false, stages);
  if (domain) clean.domain = PrivacyScrubber::errorDomain(*domain);
  if (code) clean.code = PrivacyScrubber::code(*code);
  if (message) {
    std::string scrubbed = PrivacyScrubber::message(*message, privateStrings, PrivacyScrubber::maxMessageLength);
    // A message that scrubs to nothing stays absent rather than empty.
    if (!scrubbed.empty()) clean.message = std::move(scrubbed);
  }
  // Example: 0 becomes 1, 250000 becomes 100000.
  clean.count = std::clamp<std::int64_t>(count, 1, maxCount);
  clean.sdkVersion = PrivacyScrubber::version(sdkVersion).value_or("unknown");
  // Hyphens are allowed here for "react-native"; an ill-formed platform reads "unknown".
  clean.platform = narrowed(platform, true, platforms).value_or("unknown");
  if (route) clean.route = narrowed(*route, false, routes);
  if (breadcrumbs) {
    std::vector<std::string> lines;
    // The newest 20 are taken before scrubbing, so lines that scrub empty are dropped after the
    // cut and fewer than 20 may remain; 25 lines keep the last 20.
    const std::size_t keep = std::min(breadcrumbs->size(), maxBreadcrumbs);
    for (auto line = breadcrumbs->end() - static_cast<std::ptrdiff_t>(keep); line != breadcrumbs->end(); ++line) {
      std::string scrubbed =
          PrivacyScrubber::message(*line, privateStrings, static_cast<std::int64_t>(maxBreadcrumbLength));
      if (!scrubbed.empty()) lines.push_back(std::move(scrubbed));
    }
    if (!lines.empty()) clean.breadcrumbs = std::move(lines);
  }
  clean.first = first;
  clean.last = last;
  // Swapped only when both are present and first is later than last.
  if (first && last && *last < *first) std::swap(clean.first, clean.last);
  return clean;
}

}  // namespace Kestrel
