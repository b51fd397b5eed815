// Close reasons a phone's connection ends with, and versions helpers report:
// every reason is a vocabulary word, a code reads back as a whole number, a
// domain has its error-domain word, and a parsed version has numbers.

#include <charconv>
#include <string>

#include "FuzzTarget.hpp"
#include "KestrelCore/Analytics/AnalyticsVocabulary.hpp"
#include "KestrelCore/Analytics/ConnectionOutcome.hpp"
#include "KestrelCore/Analytics/HelperVersions.hpp"

KESTREL_FUZZ_TARGET(ConnectionOutcome) {
  using namespace Kestrel;
  const auto closed = ConnectionOutcome::classify(data);
  if (!AnalyticsVocabulary::reasons().contains(closed.reason)) Fuzz::fail("a reason outside the vocabulary");
  if (closed.domain && !ConnectionOutcome::domainName(*closed.domain)) Fuzz::fail("a domain without its word");
  if (closed.code.has_value() != closed.domain.has_value()) Fuzz::fail("a code without a domain, or the reverse");
  if (closed.code) {
    const std::string& code = *closed.code;
    const char* begin = code.data() + (code.starts_with('+') ? 1 : 0);
    long long value = 0;
    const auto [end, error] = std::from_chars(begin, code.data() + code.size(), value);
    if (error != std::errc() || end != code.data() + code.size()) Fuzz::fail("a code that is no whole number");
  }
  const auto version = HelperVersions::parse(data);
  if (version && version->empty()) Fuzz::fail("a version without numbers");
  (void)HelperVersions::isOutdated("ios", data, HelperVersions::minimum());
}
