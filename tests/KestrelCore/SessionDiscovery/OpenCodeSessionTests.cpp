/*
 * Checks the OpenCode session reader. It covers the fixed text of the database query, and parse,
 * which turns a JSON array of row objects read from a fixture into OpenCodeSession values and
 * returns nothing for any other shape of JSON.
 */
#include "KestrelCore/SessionDiscovery/OpenCodeSession.hpp"

#include <gtest/gtest.h>

#include "KestrelProtocol/Support/Files.hpp"
#include "TestSupport/TestPaths.hpp"

namespace Kestrel::OpenCodeSessionTests {
namespace {

TEST(OpenCodeSessions, QueryText) {
  // The length is pinned at 154 characters, so any edit to the query shows up here; the tail
  // orders rows by last update, newest first, and stops at 40.
  EXPECT_EQ(OpenCodeSessions::query.size(), 154u);
  EXPECT_TRUE(OpenCodeSessions::query.ends_with("order by time_updated desc limit 40"));
}

TEST(OpenCodeSessions, RowsFromTheDatabase) {
  const std::string rows =
      Files::readRegular(TestSupport::testsFile("KestrelCore/SessionDiscovery/fixtures/opencode-sessions.json"), 1 << 20,
                         false)
          .value();
  // The first row's first date carries a fraction, .123, and still equals the value built from
  // seconds.
  const std::vector<OpenCodeSession> expected = {
      // Seconds and milliseconds read alike.
      {"ses_5a1b2c3d4e5fAbCdEf", "Refactor the cart store", "/Users/ann/shop",
       Date::fromSecondsSince1970(1'772'464'800.123), Date::fromSecondsSince1970(1'772'461'200)},
      {"ses_6b2c3d4e5f6gBcDeFg", std::nullopt, "/Users/ann/blog", Date::fromSecondsSince1970(1'772'373'600),
       Date::fromSecondsSince1970(1'772'370'000)},
      // The numeric id's row is skipped; nulls and a zero time read as none.
      {"ses_7c3d4e5f6g7hCdEfGh", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
  };
  EXPECT_EQ(OpenCodeSessions::parse(rows), expected);
}

TEST(OpenCodeSessions, AnythingButAnArrayOfObjectsIsNothing) {
  // None of these is an array made only of objects: a bare object, an array with a number among
  // objects, truncated text, empty text, null, and an array of strings. One bad element empties
  // the whole result rather than being dropped alone.
  for (const char* rows : {R"({"id":"ses_1"})", R"([{"id":"ses_1"}, 3])", "[", "", "null", R"(["ses_1"])"}) {
    EXPECT_TRUE(OpenCodeSessions::parse(rows).empty()) << rows;
  }
  // An empty array is well formed but simply has no rows.
  EXPECT_TRUE(OpenCodeSessions::parse("[]").empty());
}

}  // namespace
}  // namespace Kestrel::OpenCodeSessionTests
