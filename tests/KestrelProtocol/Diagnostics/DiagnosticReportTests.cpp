/*
 * Checks how a DiagnosticReport decodes, encodes and sanitises. Decoding is lenient key by key: a
 * value of the wrong type, or an unknown kind, falls back to that field's default. A non-object
 * document, or a kind that is neither a string nor null, is a type mismatch. Sanitising through
 * sanitizedWith, which passes no private strings, narrows words to known lists, clamps count,
 * orders the two dates, scrubs text and keeps the newest breadcrumbs.
 */
#include "KestrelProtocol/Diagnostics/DiagnosticReport.hpp"

#include "TestSupport/JSONTesting.hpp"

namespace Kestrel::DiagnosticReportTests {
namespace {

using namespace TestSupport;
using Kind = DiagnosticReport::Kind;

// Scales whole seconds to microseconds, so at(5) is 5,000,000 µs after the epoch, the same instant
// that "1970-01-01T00:00:05Z" decodes to.
Date at(std::int64_t seconds) { return Date::fromMicroseconds(seconds * 1'000'000); }

// The compact form holds only kind, count, sdkVersion and platform, so optional fields that are
// unset are left out instead of being written as null.
TEST(DiagnosticReport, EmptyObjectDecodesToTheDefaults) {
  const DiagnosticReport report = decode<DiagnosticReport>("{}");
  EXPECT_EQ(report, DiagnosticReport{});
  EXPECT_EQ(report.kind, Kind::other);
  EXPECT_EQ(report.count, 1);
  EXPECT_EQ(report.sdkVersion, "unknown");
  EXPECT_EQ(report.platform, "unknown");
  EXPECT_EQ(compact(report), R"({"kind":"other","count":1,"sdkVersion":"unknown","platform":"unknown"})");
}

// Each expected report differs from the default only where the value is usable. A whole-number
// code is kept as integer text, so 404.0 becomes "404", while booleans, fractions and an overly
// large integer fall back. Count takes any integer, negatives included.
TEST(DiagnosticReport, DecodingFallsBackKeyByKey) {
  const struct {
    const char* json;
    DiagnosticReport expected;
  } cases[] = {
      {R"({"kind":"warpDrive"})", {}},
      {R"({"kind":null})", {}},
      {R"({"kind":"helperError"})", {.kind = Kind::helperError}},
      {R"({"code":-1009})", {.code = "-1009"}},
      {R"({"code":404.0})", {.code = "404"}},
      {R"({"code":"E_X"})", {.code = "E_X"}},
      {R"({"code":true})", {}},
      {R"({"code":1.5})", {}},
      {R"({"code":18446744073709551615})", {}},
      {R"({"count":"5"})", {}},
      {R"({"count":1.5})", {}},
      {R"({"count":null})", {}},
      {R"({"count":7})", {.count = 7}},
      {R"({"count":-3})", {.count = -3}},  // limits are sanitising's job
      {R"({"sdkVersion":2,"platform":{}})", {}},
      {R"({"stage":1,"domain":[],"message":false,"route":{}})", {}},
      {R"({"first":"yesterday","last":12})", {}},
      {R"({"first":"1970-01-01T00:00:05Z"})", {.first = at(5)}},
      {R"({"breadcrumbs":["a: b",3]})", {}},
      {R"({"breadcrumbs":"a: b"})", {}},
      {R"({"breadcrumbs":[]})", {.breadcrumbs = std::vector<std::string>{}}},
      {R"({"unrelated":{"deep":[1,2]}})", {}},
  };
  // Streaming the JSON into the failure message names the case that failed.
  for (const auto& c : cases) EXPECT_EQ(decode<DiagnosticReport>(c.json), c.expected) << c.json;

  // Here "null" is the whole document, not one key, so it fails like the array and the bare
  // string.
  for (const char* json : {R"({"kind":3})", R"({"kind":["other"]})", "[]", "\"other\"", "null"}) {
    EXPECT_EQ(decodeError<DiagnosticReport>(json).kind(), DecodingError::Kind::typeMismatch) << json;
  }
}

TEST(DiagnosticReport, FullReportRoundTrips) {
  const DiagnosticReport report{.kind = Kind::connectFailed,
                                .stage = "pairing",
                                .domain = "NSURLErrorDomain",
                                .code = "-1009",
                                .message = "offline",
                                .count = 3,
                                .first = at(10),
                                .last = at(20),
                                .sdkVersion = "1.4.2",
                                .platform = "ios",
                                .route = "lan",
                                .breadcrumbs = std::vector<std::string>{"log: Connected", "net: Lost"}};
  expectRoundTrip(report);
  // With every field set, all twelve keys are written.
  EXPECT_EQ(encodedKeys(report).size(), 12u);
  DiagnosticReport other = report;
  // Dropping one breadcrumb makes the copy unequal, so equality compares the list's contents and
  // not just whether a list is present.
  other.breadcrumbs->pop_back();
  EXPECT_NE(other, report);
}

DiagnosticReport sanitizedWith(DiagnosticReport report) { return report.sanitized({}); }

// Each word goes into stage, route and platform at once. Words are trimmed and lowercased, and an
// unlisted word becomes "other". Empty or multi-word text leaves stage and route unset and makes
// platform "unknown". Only platform allows a hyphen, so "wi-fi" leaves stage and route unset but
// gives platform "other". The lists differ by field: "usb" is a route only, "ios" a platform only.
TEST(DiagnosticReport, SanitisingNarrowsWordsToTheirLists) {
  const struct {
    std::optional<std::string> given;
    std::optional<std::string> stage;
    std::optional<std::string> route;
    std::string platform;
  } cases[] = {
      {std::nullopt, std::nullopt, std::nullopt, "unknown"},
      {"Pairing ", "pairing", "other", "other"},
      {"warp", "other", "other", "other"},
      {"two words", std::nullopt, std::nullopt, "unknown"},
      {"USB", "other", "usb", "other"},
      {"wi-fi", std::nullopt, std::nullopt, "other"},
      {"React-Native", std::nullopt, std::nullopt, "react-native"},
      {"ios", "other", "other", "ios"},
      {"", std::nullopt, std::nullopt, "unknown"},
      {"Unknown", "unknown", "other", "unknown"},
  };
  for (const auto& c : cases) {
    const DiagnosticReport clean =
        sanitizedWith({.stage = c.given, .platform = c.given.value_or("unknown"), .route = c.given});
    EXPECT_EQ(clean.stage, c.stage) << c.given.value_or("(none)");
    EXPECT_EQ(clean.route, c.route) << c.given.value_or("(none)");
    EXPECT_EQ(clean.platform, c.platform) << c.given.value_or("(none)");
  }
}

// Count is clamped to 1 through 100000 at both ends. Dates given in reverse order are swapped. A
// blank message or a rejected code or version becomes unset or default, while a rejected domain
// becomes "other". A 300-character message is cut to 199 characters plus an ellipsis, 200 in all.
TEST(DiagnosticReport, SanitisingClampsShapesAndScrubs) {
  const struct {
    DiagnosticReport given;
    DiagnosticReport expected;
  } cases[] = {
      {{.count = 0}, {.count = 1}},
      {{.count = -5}, {.count = 1}},
      {{.count = 100001}, {.count = 100000}},
      {{.count = 100000}, {.count = 100000}},
      {{.sdkVersion = "v1"}, {}},
      {{.sdkVersion = " 1.4.2-rc.1"}, {.sdkVersion = "1.4.2-rc.1"}},
      {{.domain = " NSPOSIXErrorDomain"}, {.domain = "NSPOSIXErrorDomain"}},
      {{.domain = "my domain"}, {.domain = "other"}},
      {{.code = "Timeout"}, {}},
      {{.code = "ERR_X"}, {.code = "ERR_X"}},
      {{.message = " \t "}, {}},
      {{.message = "lost anna@example.com"}, {.message = "lost <email>"}},
      {{.message = std::string(300, 'x')}, {.message = std::string(199, 'x') + "\u2026"}},
      {{.first = at(20), .last = at(10)}, {.first = at(10), .last = at(20)}},
      {{.first = at(10), .last = at(20)}, {.first = at(10), .last = at(20)}},
      {{.last = at(10)}, {.last = at(10)}},
      {{.kind = Kind::uncleanExit}, {.kind = Kind::uncleanExit}},
  };
  for (const auto& c : cases) EXPECT_EQ(sanitizedWith(c.given), c.expected) << compact(c.given);

  const DiagnosticReport named{.message = "Nord Lab failed", .breadcrumbs = std::vector<std::string>{"ui: Nord tapped"}};
  // When one private string starts with another, the longer match is replaced whole, giving a
  // single <name>. Breadcrumbs are scrubbed with the same list.
  const DiagnosticReport clean = named.sanitized({"Nord", "Nord Lab"});
  EXPECT_EQ(clean.message, "<name> failed");
  EXPECT_EQ(clean.breadcrumbs, std::vector<std::string>{"ui: <name> tapped"});
}

TEST(DiagnosticReport, SanitisingKeepsTheNewestBreadcrumbs) {
  std::vector<std::string> lines;
  for (int i = 0; i < 35; ++i) lines.push_back("log: step " + std::to_string(i));
  // With 35 lines, the newest twenty are steps 15 to 34.
  std::vector<std::string> newest(lines.end() - 20, lines.end());
  EXPECT_EQ(sanitizedWith({.breadcrumbs = lines}).breadcrumbs, newest);

  // Each line is scrubbed and cut; lines that come out empty are dropped.
  std::vector<std::string> mixed(25, " \n ");
  mixed[3] = "log: early";  // older than the last 20: gone
  mixed[10] = "net: token=abc";
  // Each kept line is cut to 120 characters: the 5 of "log: ", then 114 letters, then the
  // ellipsis.
  mixed[24] = "log: " + std::string(200, 'y');
  // Only indices 5 to 24 are kept, and the blank ones among them are dropped, so two lines are
  // left.
  EXPECT_EQ(sanitizedWith({.breadcrumbs = mixed}).breadcrumbs,
            (std::vector<std::string>{"net: token=<redacted>", "log: " + std::string(114, 'y') + "\u2026"}));

  // When every line is blank, or there are none, the result is unset instead of an empty list,
  // whereas decoding keeps an empty list.
  EXPECT_EQ(sanitizedWith({.breadcrumbs = std::vector<std::string>(30, "\t")}).breadcrumbs, std::nullopt);
  EXPECT_EQ(sanitizedWith({.breadcrumbs = std::vector<std::string>{}}).breadcrumbs, std::nullopt);
}

}  // namespace
}  // namespace Kestrel::DiagnosticReportTests
