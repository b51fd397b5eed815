/*
 * Checks how ConnectionOutcome turns free-form close text into a reason word, an optional OS error
 * code and domain, and a failure flag. It also checks how domains get their display names and how
 * a connection's progress flags name the stage it failed at. Every reason and stage produced is
 * also looked up in AnalyticsVocabulary, so a new word must be added there or these tests fail.
 * The last test drives one FailureTally through a timed sequence whose steps depend on the ones
 * before.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "KestrelCore/Analytics/AnalyticsVocabulary.hpp"
#include "KestrelCore/Analytics/ConnectionOutcome.hpp"
#include "KestrelCore/Analytics/FailureTally.hpp"
#include "KestrelProtocol/Diagnostics/PrivacyScrubber.hpp"

namespace Kestrel::ConnectionOutcomeTests {
namespace {

using ConnectionOutcome::Closed;
using std::nullopt;

// Blank, missing and unrecognised texts all fall back to a plain close that is no failure. The
// reason prefix matches whatever its case, but the domain word must be lower case: "POSIX 61"
// keeps the reason and loses the code and domain. Phone close codes drop a leading plus or zero
// ("+1000", "01000" give "1000"). Codes 1000 and 1001 are not failures; 1006 and -5 are. A double
// sign, an overflowing number or an exponent loses the code but stays a failure.
TEST(ConnectionOutcome, CloseReasons) {
  const struct {
    std::optional<std::string> text;
    Closed expected;
  } cases[] = {
      {nullopt, {"closed", nullopt, nullopt, false}},
      {"", {"closed", nullopt, nullopt, false}},
      {"  \n\t ", {"closed", nullopt, nullopt, false}},
      {"cancelled", {"closed", nullopt, nullopt, false}},
      {"Network Failed: posix 61 Connection refused", {"network_failed", "61", "posix", true}},
      {"  receive error:   dns -65554", {"network_failed", "-65554", "dns", true}},
      {"network failed: POSIX 61 Connection refused", {"network_failed", nullopt, nullopt, true}},
      {"network failed: tls", {"network_failed", nullopt, nullopt, true}},
      // The Kelvin sign lower-cases to "k" but takes three bytes: the rest
      // is found by characters, not bytes.
      {"networ\u212A failed: posix 54", {"network_failed", "54", "posix", true}},
      {"phone closed: 1000", {"phone_closed", "1000", "websocket", false}},
      {"phone closed: 1001 going away", {"phone_closed", "1001", "websocket", false}},
      {"phone closed: +1000", {"phone_closed", "1000", "websocket", false}},
      {"phone closed: 01000", {"phone_closed", "1000", "websocket", false}},
      {"phone closed: 1006", {"phone_closed", "1006", "websocket", true}},
      {"phone closed: -5", {"phone_closed", "-5", "websocket", true}},
      {"phone closed:", {"phone_closed", nullopt, nullopt, true}},
      {"phone closed: +-1000", {"phone_closed", nullopt, nullopt, true}},
      {"phone closed: 99999999999999999999", {"phone_closed", nullopt, nullopt, true}},
      {"phone closed: 1e3", {"phone_closed", nullopt, nullopt, true}},
      {"closed by this mac: Rate Limit", {"rate_limit", nullopt, nullopt, true}},
      {"closed by this mac: sealed link refused", {"sealed_rejected", nullopt, nullopt, true}},
      {"closed by this mac: not allowed", {"denied", nullopt, nullopt, false}},
      {"closed by this mac: forgotten", {"forgotten", nullopt, nullopt, false}},
      {"closed by this mac: listener restarted", {"listener_restart", nullopt, nullopt, false}},
      {"closed by this mac: bye", {"mac_closed", nullopt, nullopt, false}},
  };
  for (const auto& c : cases) {
    const auto closed = ConnectionOutcome::classify(c.text);
    EXPECT_EQ(closed, c.expected) << c.text.value_or("<none>");
    // Ties the classifier to the vocabulary, so a reason word produced here but unknown there
    // fails.
    EXPECT_TRUE(AnalyticsVocabulary::reasons().contains(closed.reason)) << closed.reason;
  }
}

TEST(ConnectionOutcome, OSErrorsDomainsAndStages) {
  // The domain comes first in the pair and the code second. The code is kept as written, sign
  // included, and trailing words are ignored.
  EXPECT_EQ(ConnectionOutcome::osError("tls -9806 handshake"), std::pair(std::optional<std::string>("tls"), std::optional<std::string>("-9806")));
  EXPECT_EQ(ConnectionOutcome::osError("posix +61"), std::pair(std::optional<std::string>("posix"), std::optional<std::string>("+61")));
  // Each text lacks a known domain followed by a whole number, so both halves come back empty.
  for (const char* text : {"posix", "", "http 500", "posix x61", "posix 6.1"}) {
    EXPECT_EQ(ConnectionOutcome::osError(text), (std::pair<std::optional<std::string>, std::optional<std::string>>()))
        << text;
  }
  // Each display word also passes PrivacyScrubber::errorDomain unchanged, so these names survive
  // scrubbing.
  for (const auto& [kind, word] : {std::pair{"posix", "NWError.posix"}, {"dns", "NWError.dns"}, {"tls", "NWError.tls"},
                                   {"websocket", "WebSocket"}}) {
    EXPECT_EQ(ConnectionOutcome::domainName(kind), word);
    EXPECT_EQ(PrivacyScrubber::errorDomain(word), word);
  }
  // Only the short kind is mapped; feeding back a display word gives nothing.
  EXPECT_EQ(ConnectionOutcome::domainName("WebSocket"), nullopt);
  EXPECT_EQ(ConnectionOutcome::domainName(nullopt), nullopt);

  using P = ConnectionOutcome::Progress;
  // The first unreached step among tcp, handshake, pairing and approval is the failed stage. With
  // all four reached there is none, and the last flag set on its own also gives none.
  const std::pair<P, std::optional<std::string_view>> stages[] = {
      {P{}, "tcp"},
      {P{true, false, false, false}, "handshake"},
      {P{true, true, false, false}, "pairing"},
      {P{true, true, true, false}, "approval"},
      {P{true, true, true, true}, nullopt},
      {P{false, false, false, true}, nullopt},
  };
  for (const auto& [progress, stage] : stages) {
    EXPECT_EQ(ConnectionOutcome::failedStage(progress), stage);
    if (stage) {
      EXPECT_TRUE(AnalyticsVocabulary::stages().contains(*stage));
    }
  }
}

TEST(FailureTally, ReportsOncePerQuietPeriodWithTheFailuresItStandsFor) {
  // One FailureTally with a 60-second quiet period. Each key keeps its own count and its own last
  // report time.
  FailureTally tally(60);
  const FailureTally::Key key{"tcp", "wifi", "network_failed", "61"};
  const FailureTally::Key other{"tcp", "usb", "network_failed", "61"};
  using O = FailureTally::Outcome;
  // The first failure of a key is reported at once, standing for itself alone.
  EXPECT_EQ(tally.record(key, 0), (O{true, 1}));
  EXPECT_EQ(tally.record(key, 10), (O{false, 1}));
  // A different key (usb instead of wifi) is tracked apart and reports at once.
  EXPECT_EQ(tally.record(other, 15), (O{true, 1}));
  EXPECT_EQ(tally.record(key, 20), (O{false, 2}));
  // At 70, the 60 seconds since the report at 0 have passed, so it reports 3: the failures at 10
  // and 20 plus this one.
  EXPECT_EQ(tally.record(key, 70), (O{true, 3}));
  // Reporting resets the held count to zero.
  EXPECT_EQ(tally.counts[key], 0);
  // 129.5 is still under 60 seconds after 70, so it is held.
  EXPECT_EQ(tally.record(key, 129.5), (O{false, 1}));
  EXPECT_EQ(tally.record(key, 130), (O{true, 2}));
}

}  // namespace
}  // namespace Kestrel::ConnectionOutcomeTests
