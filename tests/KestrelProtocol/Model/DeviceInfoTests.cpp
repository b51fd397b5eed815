/*
 * Exercises the JSON form of the device, app and screen records through the TestSupport helpers:
 * `decode` and `decodeError` read text, `compact` and `encodedKeys` show what is written, and
 * `expectRoundTrip` checks that encoding then decoding gives an equal value. The device tests pin
 * down which keys are required, how optional facts behave when absent, null or present, and which
 * path a failing key reports. The app and screen tests check that only the required keys are
 * written when the optionals are empty.
 */
#include "KestrelProtocol/Model/DeviceInfo.hpp"

#include "KestrelProtocol/Model/AppInfo.hpp"
#include "KestrelProtocol/Model/ScreenInfo.hpp"
#include "TestSupport/JSONTesting.hpp"

namespace Kestrel::DeviceInfoTests {
namespace {

using namespace TestSupport;

// The literal ends in the object's closing brace, so a test can `pop_back` that brace and append
// further members.
constexpr const char* minimalDevice = R"({"model":"iPhone15,2","osName":"iOS","osVersion":"17.4",)"
                                      R"("screen":{"width":393,"height":852},"scale":3})";

TEST(DeviceInfo, OptionalFactsHaveThreeStates) {
  // With no optional keys present, each optional fact stays empty, and only the five required keys
  // are written back.
  const DeviceInfo bare = decode<DeviceInfo>(minimalDevice);
  EXPECT_FALSE(bare.darkMode.has_value());
  EXPECT_EQ(encodedKeys(bare), (std::set<std::string>{"model", "osName", "osVersion", "screen", "scale"}));

  std::string withFacts = minimalDevice;
  withFacts.pop_back();
  // `batteryLevel` null decodes as absent and `newerFact` is an unknown key that is dropped, so
  // neither appears in the expected key set below; an empty `textSize` still counts as present and
  // is written.
  withFacts += R"(,"darkMode":false,"lowPower":true,"batteryLevel":null,"textSize":"","newerFact":1})";
  const DeviceInfo device = decode<DeviceInfo>(withFacts);
  EXPECT_EQ(device.darkMode, false);
  EXPECT_EQ(device.lowPower, true);
  EXPECT_FALSE(device.batteryLevel.has_value());
  EXPECT_EQ(device.textSize, "");
  EXPECT_EQ(encodedKeys(device),
            (std::set<std::string>{"model", "osName", "osVersion", "screen", "scale", "darkMode", "lowPower",
                                   "textSize"}));
  // A present optional bool is written even when false; only an empty optional is left out.
  EXPECT_NE(compact(device).find(R"("darkMode":false)"), std::string::npos);
  expectRoundTrip(device);
  expectRoundTrip(bare);

  DeviceInfo named = bare;
  named.name = "Lab";
  // Equality looks at the optional fields, so setting `name` alone makes the copies differ.
  EXPECT_NE(named, bare);
  DeviceInfo emptyTextSize = bare;
  emptyTextSize.textSize = "";
  // An empty string differs from an absent value, both in equality and in the written keys.
  EXPECT_NE(emptyTextSize, bare);
}

TEST(DeviceInfo, RequiredKeysAndKinds) {
  const struct {
    const char* json;
    const char* path;
  } failures[] = {
      {R"({"model":"m","osName":"iOS","osVersion":"1","screen":{"width":1,"height":2}})", ""},
      {R"({"model":"m","osName":"iOS","osVersion":"1","screen":{"width":1,"height":2},"scale":null})", "scale"},
      {R"({"model":"m","osName":"iOS","osVersion":"1","screen":{"width":1},"scale":2})", "screen"},
      {R"({"model":"m","osName":"iOS","osVersion":"1","screen":{"width":1,"height":2},"scale":"2"})", "scale"},
      {R"({"model":"m","osName":"iOS","osVersion":"1","screen":{"width":1,"height":2},"scale":2,"darkMode":"yes"})",
       "darkMode"},
  };
  // A missing key reports the path of the object that lacks it (empty for the top level, `screen`
  // for a screen without height), while null or a wrong kind reports the key itself.
  for (const auto& f : failures) EXPECT_EQ(decodeError<DeviceInfo>(f.json).path(), f.path) << f.json;
  EXPECT_EQ(decode<DeviceInfo>(
                R"({"model":"m","osName":"iOS","osVersion":"1","screen":{"width":1,"height":2},"scale":2})")
                .scale,
            2);
}

TEST(AppInfo, OnlyNameAndBundleIdAreRequired) {
  // `version` and the other optional strings are left out of the output when absent; a number in
  // their place fails at that key.
  const AppInfo app = decode<AppInfo>(R"({"name":"Shop","bundleId":"com.example.shop"})");
  EXPECT_EQ(compact(app), R"({"name":"Shop","bundleId":"com.example.shop"})");
  EXPECT_EQ(decodeError<AppInfo>(R"({"name":"Shop","bundleId":"b","version":2})").path(), "version");
  EXPECT_EQ(decodeError<AppInfo>(R"({"name":"Shop"})").kind(), DecodingError::Kind::keyNotFound);
  expectRoundTrip(AppInfo{"Shop", "b", "1.0", "42", "Debug", "swiftui"});
}

TEST(ScreenInfo, EmptyObjectRoundTrips) {
  // Every screen field is optional, so an empty object decodes to the default value and encodes
  // back to `{}`.
  const ScreenInfo empty = decode<ScreenInfo>("{}");
  EXPECT_EQ(empty, ScreenInfo{});
  EXPECT_EQ(compact(empty), "{}");
  expectRoundTrip(ScreenInfo{"Cart", "/cart", "CartViewController", "Main", std::nullopt});
}

}  // namespace
}  // namespace Kestrel::DeviceInfoTests
