/*
 * Checks the JSON form of TimeSyncMessage: type defaults to "timeSync", t1 is written only when it
 * is set, a null t1 reads back as absent, and missing or mistyped keys raise a DecodingError whose
 * kind and key path are checked case by case.
 */
#include "KestrelCore/Capture/TimeSyncMessage.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "TestSupport/JSONTesting.hpp"

namespace Kestrel::TimeSyncMessageTests {
namespace {

using namespace TestSupport;

TEST(TimeSyncMessage, RoundTripsAndWritesT1OnlyWhenPresent) {
  const TimeSyncMessage probe{.t0 = 1712345678901.5};
  EXPECT_EQ(probe.type, "timeSync");
  EXPECT_EQ(compact(probe), R"({"type":"timeSync","t0":1712345678901.5})");
  expectRoundTrip(probe);

  const TimeSyncMessage answer{.t0 = 1.5, .t1 = 2.25};
  EXPECT_EQ(compact(answer), R"({"type":"timeSync","t0":1.5,"t1":2.25})");
  EXPECT_EQ(keysOf(pretty(answer)), (std::set<std::string>{"t0", "t1", "type"}));
  // Pretty output sorts keys, and "t1" sorts before "type" because '1' comes before 'y'.
  EXPECT_LT(pretty(answer).find("\"t1\""), pretty(answer).find("\"type\""));  // sorted when asked
  expectRoundTrip(answer);
  // Any type string and values near the limits of double survive a round trip.
  expectRoundTrip(TimeSyncMessage{.type = "x", .t0 = -1e308, .t1 = 1e308});
}

TEST(TimeSyncMessage, ReadsAnyTypeAndNullT1AsAbsent) {
  // Unknown keys such as "extra" are ignored.
  const TimeSyncMessage read = decode<TimeSyncMessage>(R"({"type":"x","t0":1,"t1":null,"extra":[1]})");
  EXPECT_EQ(read, (TimeSyncMessage{.type = "x", .t0 = 1, .t1 = std::nullopt}));
  EXPECT_EQ(compact(read), R"({"type":"x","t0":1})");
}

// A missing key reports an empty path, as does a root that is not an object; a present key of the
// wrong type, or a null t0, names that key.
TEST(TimeSyncMessage, MissingOrMistypedKeysFailWithTheDecodersError) {
  struct Case {
    const char* json;
    DecodingError::Kind kind;
    std::string path;
  };
  const std::vector<Case> cases = {
      {R"({"type":"timeSync"})", DecodingError::Kind::keyNotFound, ""},
      {R"({"t0":1})", DecodingError::Kind::keyNotFound, ""},
      {R"({"type":"timeSync","t0":"1"})", DecodingError::Kind::typeMismatch, "t0"},
      {R"({"type":"timeSync","t0":null})", DecodingError::Kind::valueNotFound, "t0"},
      {R"({"type":"timeSync","t0":1,"t1":"2"})", DecodingError::Kind::typeMismatch, "t1"},
      {R"({"type":5,"t0":1})", DecodingError::Kind::typeMismatch, "type"},
      {R"([1])", DecodingError::Kind::typeMismatch, ""},
  };
  for (const Case& c : cases) {
    const DecodingError error = decodeError<TimeSyncMessage>(c.json);
    EXPECT_EQ(error.kind(), c.kind) << c.json;
    EXPECT_EQ(error.path(), c.path) << c.json;
  }
}

}  // namespace
}  // namespace Kestrel::TimeSyncMessageTests
