#include "KestrelProtocol/Diagnostics/DiagnosticReport.hpp"

#include "TestSupport/JSONTesting.hpp"

namespace kestrel::DiagnosticReportTests {
namespace {

using namespace TestSupport;
using Kind = DiagnosticReport::Kind;

Date at(std::int64_t seconds) { return Date::fromMicroseconds(seconds * 1'000'000); }

TEST(DiagnosticReport, EmptyObjectDecodesToTheDefaults) {
  const DiagnosticReport report = decode<DiagnosticReport>("{}");
  EXPECT_EQ(report, DiagnosticReport{});
  EXPECT_EQ(report.kind, Kind::other);
  EXPECT_EQ(report.count, 1);
  EXPECT_EQ(report.sdkVersion, "unknown");
  EXPECT_EQ(report.platform, "unknown");
  EXPECT_EQ(compact(report), R"({"kind":"other","count":1,"sdkVersion":"unknown","platform":"unknown"})");
}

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
  for (const auto& c : cases) EXPECT_EQ(decode<DiagnosticReport>(c.json), c.expected) << c.json;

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
  EXPECT_EQ(encodedKeys(report).size(), 12u);
  DiagnosticReport other = report;
  other.breadcrumbs->pop_back();
  EXPECT_NE(other, report);
}

}  // namespace
}  // namespace kestrel::DiagnosticReportTests
