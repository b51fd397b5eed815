/*
 * Checks how ClientInfo reads from and writes to JSON, and how its list of capability names
 * answers feature queries. The tests use the shared decode, decodeError, compact and encodedKeys
 * helpers. Texts are built from fixed app and device fragments, so each case changes only the keys
 * it is about. Decoding is strict about types and required keys, but reads any kind string it does
 * not know as other. A null optional reads as absent and is left out when written. The last test
 * applies the same rules to Features, MacInfo and Destination.
 */
#include "KestrelProtocol/Wire/ClientInfo.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "KestrelProtocol/Wire/Destination.hpp"
#include "KestrelProtocol/Wire/MacInfo.hpp"
#include "TestSupport/JSONTesting.hpp"

namespace Kestrel::ClientInfoTests {
namespace {

using TestSupport::compact;
using TestSupport::decode;
using TestSupport::decodeError;
using TestSupport::encodedKeys;
using Kind = DecodingError::Kind;

// The smallest app object these tests use; StrictDecoding shows that dropping bundleId fails with
// keyNotFound at path "app".
const std::string app = R"("app":{"name":"Shop","bundleId":"com.example.shop"})";
// A fixed device object, copied into every text, so that decoding never fails on the device key.
const std::string device =
    R"("device":{"model":"iPhone15,2","osName":"iOS","osVersion":"17.4","screen":{"width":393,"height":852},"scale":3})";

// Splices extra in just before the closing brace, so extra must be empty or start with a comma. A
// key in extra that repeats an earlier one replaces it: StrictDecoding's last row fails on the
// second "app".
std::string client(const std::string& extra) {
  return R"({"kind":"ios","sdkVersion":"1.2.0",)" + app + "," + device + extra + "}";
}

TEST(ClientInfo, RequiredKeysAloneLeaveTheRestAbsentAndWriteBackAlone) {
  // Explicit nulls decode the same way missing keys do, leaving the optionals absent.
  const ClientInfo info = decode<ClientInfo>(client(R"(,"projectRoot":null,"capabilities":null)"));
  EXPECT_EQ(info.kind, ClientInfo::Kind::ios);
  EXPECT_EQ(info.sdkVersion, "1.2.0");
  EXPECT_EQ(info.app.bundleId, "com.example.shop");
  EXPECT_FALSE(info.projectRoot || info.capabilities || info.captureSource || info.deviceId);
  // Absent optionals write no key at all rather than null, so only the four required keys appear.
  EXPECT_EQ(encodedKeys(info), (std::set<std::string>{"kind", "sdkVersion", "app", "device"}));

  ClientInfo full = info;
  full.projectRoot = "/Users/me/Shop";
  // An empty list is still present: it is written as [] and differs from absent, which makes full
  // unequal to info.
  full.capabilities = std::vector<std::string>{};
  full.captureSource = "replayKit";
  full.deviceId = "00008110-001A";
  EXPECT_NE(full, info);
  EXPECT_NE(compact(full).find(R"("capabilities":[])"), std::string::npos);
  // Encodes full and decodes it again, expecting an equal value with every optional set.
  TestSupport::expectRoundTrip(full);
}

// Each row lists capability names and the letters of the queries they satisfy. Matching is exact
// and case sensitive: a repeated name counts once, unknown names are skipped, and "Capture",
// "macvideo" or " capture" match nothing.
TEST(ClientInfo, CapabilityTests) {
  using Names = std::optional<std::vector<std::string>>;
  const struct {
    Names names;
    const char* understood;  // c capture, v macVideo, m micOnCircle, h handsFree, l liveSession, d destinations
    // In these rows handlesRepeatedWelcome is true only when handsFree, macVideo or micOnCircle is
    // named. capture, destinations and liveSession on their own leave it false.
    bool repeatedWelcome;
  } cases[] = {
      {std::nullopt, "", false},
      {Names{std::vector<std::string>{}}, "", false},
      {Names{{"capture", "destinations"}}, "cd", false},
      {Names{{"liveSession", "liveSession", "someday"}}, "l", false},
      {Names{{"handsFree"}}, "h", true},
      {Names{{"macVideo"}}, "v", true},
      {Names{{"capture", "micOnCircle"}}, "cm", true},
      {Names{{"Capture", "HandsFree", "macvideo", " capture"}}, "", false},
  };
  for (const auto& c : cases) {
    // Only capabilities is set, so every query here depends on the list alone.
    ClientInfo info;
    info.capabilities = c.names;
    const std::string understood = c.understood;
    const auto has = [&](char letter) { return understood.find(letter) != std::string::npos; };
    // Tags a failure with the row's list, and shows "absent" so that nullopt is told apart from an
    // empty list.
    const std::string label = c.names ? ::testing::PrintToString(*c.names) : "absent";
    EXPECT_EQ(info.understandsCapture(), has('c')) << label;
    EXPECT_EQ(info.understandsMacVideo(), has('v')) << label;
    EXPECT_EQ(info.understandsMicOnCircle(), has('m')) << label;
    EXPECT_EQ(info.understandsHandsFree(), has('h')) << label;
    EXPECT_EQ(info.understandsLiveSession(), has('l')) << label;
    EXPECT_EQ(info.understandsDestinations(), has('d')) << label;
    EXPECT_EQ(info.handlesRepeatedWelcome(), c.repeatedWelcome) << label;
  }
}

// Decoding maps any unknown kind to other, including the camelCase "reactNative" and the
// upper-case "IOS". It then writes "other", so the original text is not kept.
TEST(ClientInfo, UnknownKindsAndStatusesReadAsTheirFallback) {
  const struct {
    const char* raw;
    ClientInfo::Kind kind;
    const char* written;
  } kinds[] = {
      {"react-native", ClientInfo::Kind::reactNative, "react-native"},
      {"flutter", ClientInfo::Kind::flutter, "flutter"},
      {"reactNative", ClientInfo::Kind::other, "other"},
      {"windows", ClientInfo::Kind::other, "other"},
      {"IOS", ClientInfo::Kind::other, "other"},
  };
  for (const auto& c : kinds) {
    const ClientInfo info = decode<ClientInfo>(R"({"kind":")" + std::string(c.raw) + R"(","sdkVersion":"1",)" + app +
                                               "," + device + "}");
    EXPECT_EQ(info.kind, c.kind) << c.raw;
    EXPECT_NE(compact(info).find(R"("kind":")" + std::string(c.written) + "\""), std::string::npos) << c.raw;
  }
  // Only decoding falls back; the raw-value lookup is exact.
  EXPECT_EQ(fromRawValue<ClientInfo::Kind>("reactNative"), std::nullopt);
  // The exact raw value is the hyphenated spelling, which is also what encoding writes.
  EXPECT_EQ(fromRawValue<ClientInfo::Kind>("react-native"), ClientInfo::Kind::reactNative);
  EXPECT_EQ(rawValue(ClientInfo::Kind::reactNative), "react-native");

  // Statuses read through "ack" messages (see the wire message tests).
  EXPECT_EQ(fromRawValue<AckStatus>("queued"), std::nullopt);
  // "queued" has no raw value here; the wire message tests show an ack with status "queued"
  // decoding as failed.
  EXPECT_EQ(fromRawValue<AckStatus>("unsupported"), AckStatus::unsupported);
}

// Each row drops or mistypes one key. A missing required key gives keyNotFound at the empty path
// of the enclosing object. A wrong type gives typeMismatch at the key, and null for a required
// string gives valueNotFound. An element of an array fails with its index, as in capabilities[1].
// The number 1.2 is rejected for sdkVersion because only a string is accepted.
TEST(ClientInfo, StrictDecoding) {
  const struct {
    std::string json;
    Kind kind;
    const char* path;
  } cases[] = {
      {R"({"sdkVersion":"1",)" + app + "," + device + "}", Kind::keyNotFound, ""},
      {R"({"kind":"ios",)" + app + "," + device + "}", Kind::keyNotFound, ""},
      {R"({"kind":"ios","sdkVersion":"1",)" + device + "}", Kind::keyNotFound, ""},
      {R"({"kind":"ios","sdkVersion":"1",)" + app + "}", Kind::keyNotFound, ""},
      {R"({"kind":5,"sdkVersion":"1",)" + app + "," + device + "}", Kind::typeMismatch, "kind"},
      {R"({"kind":"ios","sdkVersion":1.2,)" + app + "," + device + "}", Kind::typeMismatch, "sdkVersion"},
      {R"({"kind":"ios","sdkVersion":null,)" + app + "," + device + "}", Kind::valueNotFound, "sdkVersion"},
      {client(R"(,"capabilities":"capture")"), Kind::typeMismatch, "capabilities"},
      {client(R"(,"capabilities":["capture",1])"), Kind::typeMismatch, "capabilities[1]"},
      {client(R"(,"deviceId":7)"), Kind::typeMismatch, "deviceId"},
      {client(R"(,"app":{"name":"Shop"})"), Kind::keyNotFound, "app"},
  };
  // Checks both the kind and the path of each failure, printing the error's message when the kind
  // does not match.
  for (const auto& c : cases) {
    const DecodingError error = decodeError<ClientInfo>(c.json);
    EXPECT_EQ(error.kind(), c.kind) << c.json << ": " << error.what();
    EXPECT_EQ(error.path(), c.path) << c.json;
  }
}

TEST(ClientInfo, MacFeaturesAndDestinations) {
  // A Mac's switches: voiceOnMac is required, the others have three states.
  EXPECT_EQ(decodeError<Features>(R"({"voice":true})").kind(), Kind::keyNotFound);
  EXPECT_EQ(decodeError<Features>(R"({"voiceOnMac":false,"handsFree":"yes"})").path(), "handsFree");
  const Features quiet = decode<Features>(R"({"voiceOnMac":false,"voice":null})");
  // A null voice reads as absent, so the value equals a default Features, whose voiceOnMac is
  // false.
  EXPECT_EQ(quiet, Features{});
  EXPECT_EQ(compact(quiet), R"({"voiceOnMac":false})");
  Features voiceOff = quiet;
  // An explicit false differs from absent in equality, in hash and in the written keys.
  voiceOff.voice = false;
  EXPECT_EQ(compact(voiceOff), R"({"voiceOnMac":false,"voice":false})");
  EXPECT_NE(voiceOff, quiet);
  EXPECT_NE(voiceOff.hashValue(), quiet.hashValue());
  // A mix of true, false and absent switches survives a round trip.
  TestSupport::expectRoundTrip(Features{true, true, false, std::nullopt, true});

  // MacInfo's second field is optional and is left out when absent; name is required, as the next
  // line shows.
  EXPECT_EQ(compact(MacInfo{"QUIBO", std::nullopt}), R"({"name":"QUIBO"})");
  EXPECT_EQ(decodeError<MacInfo>(R"({"appVersion":"2.0"})").kind(), Kind::keyNotFound);
  TestSupport::expectRoundTrip(MacInfo{"QUIBO", "2.0.1"});

  // Only agent is required; a null sameProject reads as absent and is not written back.
  const Destination bare = decode<Destination>(R"({"agent":"Claude Code","sameProject":null})");
  EXPECT_EQ(bare, Destination{"Claude Code"});
  EXPECT_EQ(compact(bare), R"({"agent":"Claude Code"})");
  // sameProject must be a JSON boolean; a string fails at its own key.
  EXPECT_EQ(decodeError<Destination>(R"({"agent":"Codex","sameProject":"yes"})").path(), "sameProject");
  EXPECT_EQ(decodeError<Destination>(R"({"id":"s1"})").kind(), Kind::keyNotFound);
  TestSupport::expectRoundTrip(Destination{"Codex", "Fix the cart totals", "s-42", "Shop", false});
}

}  // namespace
}  // namespace Kestrel::ClientInfoTests
