// Timeline events, console lines, network requests and health.

#include "KestrelProtocol/Model/Event.hpp"
#include "KestrelProtocol/Model/Health.hpp"
#include "KestrelProtocol/Model/LogLine.hpp"
#include "KestrelProtocol/Model/NetworkRequest.hpp"
#include "TestSupport/JSONTesting.hpp"

namespace Kestrel::TimelineTests {
namespace {

using namespace TestSupport;

// Checks how the timeline model types read and write JSON through the TestSupport helpers.
// `decode` returns the value, `decodeError` returns the `DecodingError` with its kind and path,
// and `compact` gives the written text. `LogLine` levels and `Event` kinds fall back to a default
// case for unknown strings, while non-string values, nulls and missing keys still fail.
// `NetworkRequest::failed` is checked against status and error combinations, and `Health` and
// `CrashInfo` against empty documents, missing keys and NaN equality.
TEST(LogLine, UnknownLevelsReadAsInfoButNonTextFails) {
  // An unlisted word, a wrong-case "ERROR" and the empty string all decode to info, and
  // re-encoding writes "info", so the original text is not kept.
  for (const char* level : {"verbose", "ERROR", ""}) {
    const LogLine line = decode<LogLine>(std::string(R"({"t":-5,"level":")") + level + R"(","message":"m"})");
    EXPECT_EQ(line.level, LogLine::Level::info) << level;
    EXPECT_NE(compact(line).find(R"("level":"info")"), std::string::npos);
  }
  // fault is a listed level, so it decodes to itself rather than to the info fallback.
  EXPECT_EQ(decode<LogLine>(R"({"t":0,"level":"fault","message":""})").level, LogLine::Level::fault);
  // The fallback covers only strings: a number in level is a type error reported at path "level".
  EXPECT_EQ(decodeError<LogLine>(R"({"t":0,"level":3,"message":""})").path(), "level");
  // level is still required, even though unknown values are tolerated.
  EXPECT_EQ(decodeError<LogLine>(R"({"t":0,"message":""})").kind(), DecodingError::Kind::keyNotFound);
  EXPECT_EQ(fromRawValue<LogLine::Level>("ERROR"), std::nullopt);  // unlike decoding, no fallback
  expectRoundTrip(LogLine{12, LogLine::Level::warning, "Network", "slow"});
}

// allCases returns the six levels already sorted by their own operator<, so declaration order is
// severity order, and the comparison is strict (fault < fault is false).
TEST(LogLine, LevelsAreOrderedBySeverity) {
  using L = LogLine::Level;
  const auto all = allCases<L>();
  EXPECT_EQ(all.size(), 6u);
  EXPECT_TRUE(std::is_sorted(all.begin(), all.end()));
  EXPECT_LT(L::debug, L::fault);
  EXPECT_FALSE(L::fault < L::fault);
  EXPECT_GE(L::warning, L::warning);
  EXPECT_FALSE(L::error < L::warning);
  // The raw value is the lowercase case name, the same string decoding matches.
  EXPECT_EQ(rawValue(L::notice), "notice");
}

// Event::Kind follows the same fallback: an unlisted kind such as swipe becomes log, while a
// listed one such as hitch is kept.
TEST(Event, UnknownKindsReadAsLog) {
  EXPECT_EQ(decode<Event>(R"({"t":1,"kind":"swipe","summary":"s"})").kind, Event::Kind::log);
  EXPECT_EQ(decode<Event>(R"({"t":1,"kind":"hitch","summary":"s"})").kind, Event::Kind::hitch);
  // summary is required, so an event without it fails with keyNotFound.
  EXPECT_EQ(decodeError<Event>(R"({"t":1,"kind":"tap"})").kind(), DecodingError::Kind::keyNotFound);
  // A null kind is valueNotFound, not the log fallback, so only string values fall back.
  EXPECT_EQ(decodeError<Event>(R"({"t":1,"kind":null,"summary":"s"})").kind(), DecodingError::Kind::valueNotFound);
  // Every kind's raw value parses back to that same kind, so no two kinds share a string.
  for (Event::Kind kind : allCases<Event::Kind>()) EXPECT_EQ(fromRawValue<Event::Kind>(rawValue(kind)), kind);
  expectRoundTrip(Event{-300, Event::Kind::tap, "Tapped Pay", "button n12"});
}

// failed is true when error is present, even as an empty string, or when status is 400 or more;
// 399, and neither field set, both count as not failed.
TEST(NetworkRequest, FailedByErrorOrStatus) {
  const struct {
    std::optional<std::int64_t> status;
    std::optional<std::string> error;
    bool failed;
  } cases[] = {{399, std::nullopt, false}, {400, std::nullopt, true}, {std::nullopt, "timed out", true},
               {std::nullopt, std::nullopt, false}, {200, "", true}, {503, std::nullopt, true}};
  for (const auto& c : cases) {
    NetworkRequest request;
    request.status = c.status;
    request.error = c.error;
    EXPECT_EQ(request.failed(), c.failed);
  }
}

// Omitted header objects decode as empty maps and are written back as {}, while unset optionals
// such as status are left out of the output.
TEST(NetworkRequest, HeadersDefaultToEmptyMapsAndAbsentOptionalsStayOut) {
  const NetworkRequest request =
      decode<NetworkRequest>(R"({"id":"r1","t":-20,"method":"GET","url":"https://example.com/a?b=c"})");
  EXPECT_EQ(compact(request),
            R"({"id":"r1","t":-20,"method":"GET","url":"https://example.com/a?b=c","requestHeaders":{},)"
            R"("responseHeaders":{}})");
  // url is required: a request without it fails with keyNotFound.
  EXPECT_EQ(decodeError<NetworkRequest>(R"({"id":"r1","t":1,"method":"GET"})").kind(),
            DecodingError::Kind::keyNotFound);
  // Header values must be strings; the error path names the offending header under its map, as
  // requestHeaders.a.
  EXPECT_EQ(decodeError<NetworkRequest>(R"({"id":"r1","t":1,"method":"GET","url":"u","requestHeaders":{"a":1}})")
                .path(),
            "requestHeaders.a");
  // Sets nearly every field, with one optional left as nullopt, so the round trip covers both
  // written and omitted optional keys.
  NetworkRequest full{"r2",   5,   "POST",       "https://x/y", 201, 34, {{"Content-Type", "application/json"}},
                      "{}",   {{"X", "1"}}, "ok", "application/json", std::nullopt, true};
  expectRoundTrip(full);
}

// An empty object is a valid Health: unset numbers stay out, and hitches is written as an empty
// array.
TEST(Health, EmptyAndNaN) {
  const Health empty = decode<Health>("{}");
  EXPECT_EQ(compact(empty), R"({"hitches":[]})");
  const CrashInfo crash = decode<CrashInfo>(R"({"name":"SIGABRT","reason":"boom","stack":[]})");
  EXPECT_EQ(compact(crash), R"({"name":"SIGABRT","reason":"boom","stack":[]})");
  // stack is required on CrashInfo, although an empty array is accepted.
  EXPECT_EQ(decodeError<CrashInfo>(R"({"name":"n","reason":"r"})").kind(), DecodingError::Kind::keyNotFound);
  // A hitch missing a field fails at the path of its array element, hitches[0].
  EXPECT_EQ(decodeError<Health>(R"({"hitches":[{"t":1}]})").path(), "hitches[0]");
  expectRoundTrip(Health{312.5, 88, {Hitch{-40, 250}}, crash});

  // With memoryMB set to NaN, a copy compares unequal to its source, because equality compares the
  // doubles numerically.
  Health nan;
  nan.memoryMB = NAN;
  const Health copy = nan;
  EXPECT_NE(copy, nan);
}

}  // namespace
}  // namespace Kestrel::TimelineTests
