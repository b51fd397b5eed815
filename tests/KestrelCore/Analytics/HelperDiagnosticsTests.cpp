/*
 * Checks three analytics helpers. HelperDiagnosticEvent turns a DiagnosticReport into event
 * properties, DiagnosticIntake limits reports per source over a minute and an hour, and
 * HelperVersions parses version strings and judges whether a helper is outdated. The expected
 * message and breadcrumbs are taken from the report's own sanitized() output, so the test follows
 * whatever the scrubber removes rather than fixing its wording.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KestrelCore/Analytics/DiagnosticIntake.hpp"
#include "KestrelCore/Analytics/HelperDiagnosticEvent.hpp"
#include "KestrelCore/Analytics/HelperVersions.hpp"

namespace Kestrel::HelperDiagnosticsTests {
namespace {

using P = AnalyticsProperty;

// Times are written as seconds since the Unix epoch so ages are plain subtractions.
Date at(double seconds) { return Date::fromSecondsSince1970(seconds); }

TEST(HelperDiagnosticEvent, PropertiesComeFromTheCleanedReport) {
  DiagnosticReport report;
  report.kind = DiagnosticReport::Kind::connectFailed;
  report.stage = "tcp";
  report.domain = "NSPOSIXErrorDomain";
  report.code = "61";
  report.message = "Anna's server at 10.0.0.2 refused";
  report.count = 4;
  report.first = at(1000);
  report.last = at(1999.9);
  report.sdkVersion = "0.1.7";
  report.platform = "ios";
  report.route = "wifi";
  report.breadcrumbs = std::vector<std::string>{"net: opened /Users/anna/x"};

  // Ages are whole seconds, rounded down: first is 2000.5 - 1000 = 1000.5, giving 1000, and last
  // is 2000.5 - 1999.9 = 0.6, giving 0.
  const auto properties = HelperDiagnosticEvent::properties(report, at(2000.5), {"Anna"});
  const auto clean = report.sanitized({"Anna"});
  const AnalyticsPropertyMap expected = {
      {P::diagnosticKind, "connect_failed"}, {P::count, 4},
      {P::sdkVersion, "0.1.7"},              {P::helperKind, "ios"},
      {P::stage, "tcp"},                     {P::errorDomain, "NSPOSIXErrorDomain"},
      {P::errorCode, "61"},                  {P::errorMessage, *clean.message},
      {P::route, "wifi"},                    {P::ageFirstSeconds, 1000},
      {P::ageLastSeconds, 0},                {P::breadcrumbs, AnalyticsValue(*clean.breadcrumbs)},
  };
  EXPECT_EQ(properties, expected);
  // The name passed in as private is gone from the message that is sent.
  EXPECT_EQ(properties.at(P::errorMessage).string()->find("Anna"), std::string::npos);
  // Every property emitted must be on the list allowed for the helperDiagnostic event.
  const auto allowed = AnalyticsEvents::properties(AnalyticsEvent::helperDiagnostic);
  for (const auto& [property, value] : properties) {
    EXPECT_NE(std::find(allowed.begin(), allowed.end(), property), allowed.end()) << rawValue(property);
  }

  DiagnosticReport bare;
  // A first-seen time later than now gives an age of 0, never a negative one.
  bare.first = at(3000);  // in the future
  bare.breadcrumbs = std::vector<std::string>{};
  const auto few = HelperDiagnosticEvent::properties(bare, at(2000), {});
  EXPECT_EQ(few.at(P::ageFirstSeconds), AnalyticsValue(0));
  EXPECT_FALSE(few.contains(P::ageLastSeconds));
  EXPECT_FALSE(few.contains(P::breadcrumbs));
  EXPECT_FALSE(few.contains(P::stage));
  // A missing last time, an empty breadcrumb list and a missing stage each leave their property
  // out, so only five remain.
  EXPECT_EQ(few.size(), 5u);
}

TEST(HelperDiagnosticEvent, KindWordsAreTheVocabulary) {
  // Walks the Kind enumerators by index, so the enum order and the vocabulary's word order must
  // agree.
  const auto& words = AnalyticsVocabulary::diagnosticKinds().words();
  for (std::size_t i = 0; i < words.size(); ++i) {
    EXPECT_EQ(HelperDiagnosticEvent::kindWord(static_cast<DiagnosticReport::Kind>(i)), words[i]);
  }
}

TEST(DiagnosticIntake, MinuteAndHourWindowsAreStrict) {
  // At most 2 reports a minute and 5 an hour for each source name.
  DiagnosticIntake intake(2, 5);
  // The windows are strict. At 60 the report from 0 is a full minute old and no longer counts, so
  // 60 and 61 are taken, while 62 meets both of them.
  const std::pair<double, bool> minute[] = {{0, true}, {1, true}, {2, false}, {60, true}, {61, true}, {62, false}};
  for (const auto& [now, taken] : minute) EXPECT_EQ(intake.allow("a", now), taken) << now;
  // Taken at 0, 1, 60, 61; a fifth one fills the hour.
  EXPECT_TRUE(intake.allow("a", 200));
  EXPECT_FALSE(intake.allow("a", 3599.9));
  EXPECT_TRUE(intake.allow("a", 3600));  // the report at 0 has left the hour
  EXPECT_FALSE(intake.allow("a", 3600.5));
  // Each source name has its own windows.
  EXPECT_TRUE(intake.allow("b", 3600.5));

  // forget clears every record of "a", so it is taken again at once.
  intake.forget("a");
  EXPECT_TRUE(intake.allow("a", 3600.6));
  // "b" already holds one report from 3600.5, so only one more fits in its minute.
  EXPECT_FALSE(intake.allow("b", 3600.7) && intake.allow("b", 3600.8));

  // A zero or negative limit refuses every report.
  for (const auto& [perMinute, perHour] : {std::pair{0, 5}, {2, 0}, {-1, 5}}) {
    DiagnosticIntake closed(perMinute, perHour);
    EXPECT_FALSE(closed.allow("a", 0));
  }
}

TEST(HelperVersions, ParseAndOutdated) {
  using V = std::vector<std::int64_t>;
  // Parsing stops at a "-" or "+" suffix and drops empty parts, so "1..2." gives 1, 2. A leading
  // "+1" reads as 1. Any other non-digit, a leading space, an empty text or an overflowing number
  // gives nothing.
  const std::pair<const char*, std::optional<V>> parses[] = {
      {"1.2.3", V{1, 2, 3}}, {"1.2.3-beta", V{1, 2, 3}}, {"1.2.3+45", V{1, 2, 3}}, {"1..2.", V{1, 2}},
      {"", std::nullopt},     {"v1.2", std::nullopt},     {" 1.2", std::nullopt},   {"1.x", std::nullopt},
      {"-", std::nullopt},    {"+1", V{1}},       {"99999999999999999999", std::nullopt},
  };
  for (const auto& [text, expected] : parses) EXPECT_EQ(HelperVersions::parse(text), expected) << text;

  const auto& minimum = HelperVersions::minimum();
  // Missing parts compare as zero, so "0.1" equals "0.1.0". The iOS minimum therefore lies above
  // 0.0.9 and at most 0.1. An unknown kind or an unparsable version is never outdated.
  const std::tuple<const char*, const char*, bool> outdated[] = {
      {"ios", "0.0.9", true}, {"ios", "0.1", false},  {"ios", "0.1.0", false}, {"ios", "1", false},
      {"ios", "0", true},     {"other", "0", false},  {"ios", "x", false},     {"flutter", "0.0", true},
  };
  for (const auto& [kind, version, expected] : outdated) {
    EXPECT_EQ(HelperVersions::isOutdated(kind, version, minimum), expected) << kind << " " << version;
  }
  const HelperVersions::Minimums oneNumber = {{"ios", "1"}};
  EXPECT_FALSE(HelperVersions::isOutdated("ios", "0.0.1", oneNumber));
}

}  // namespace
}  // namespace Kestrel::HelperDiagnosticsTests
