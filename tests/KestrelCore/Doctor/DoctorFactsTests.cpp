/*
 * Tests how DoctorFacts encodes to and decodes from JSON, using the TestSupport helpers decode,
 * decodeError, compact, pretty, expectRoundTrip and keysOf. everyKey sets all 32 top-level keys,
 * and compact output must reproduce it byte for byte. The decode test removes, nulls or retypes
 * one key at a time to pin which keys are required and which error each failure gives. The same is
 * done for the keys of the nested records. The last two tests pin the exact bridge texts and the
 * rule BridgeRepair::state uses to pick a bridge state.
 */
#include <nlohmann/json.hpp>

#include "KestrelCore/Doctor/DoctorFacts.hpp"
#include "TestSupport/JSONTesting.hpp"

namespace Kestrel::DoctorFactsTests {
namespace {

using namespace TestSupport;
using nlohmann::json;

// Every key, in declaration order, each with a value unlike its default.
constexpr std::string_view everyKey =
    R"({"appVersion":"2.3.1","macOS":"15.2","deviceServerListening":true,"bonjourAdvertising":true,)"
    R"("mcpServerListening":true,"connectedDevices":[{"name":"iPhone 17 Pro","kind":"ios","sdkVersion":"1.4.2",)"
    R"("lastSeenSecondsAgo":3}],"agentsDetected":["codex","claudeCode"],"agentsConfigured":["codex"],)"
    R"("accessibilityGranted":true,"screenRecordingGranted":true,"microphoneGranted":false,"speechGranted":true,)"
    R"("adbAvailable":true,"adbDevices":["Pixel 8"],"adbReverseActive":true,"projectRoot":"/Users/me/Shop",)"
    R"("projectIndexedFiles":120,"exactModeInstalled":true,"reactNativeHelperInstalled":false,)"
    R"("expectedSDKVersion":"1.9.0","localNetworkBlocked":true,"bridge":"notExecutable",)"
    R"("agentsRestorable":["cursor"],"projectRootExists":true,"projectIndexing":true,"indexStale":true,)"
    R"("relayLinkDown":true,"staleRecordingFolders":2,"cameraGranted":false,"adbUnauthorized":["R5CT"],)"
    R"("phoneLooksBlocked":true,"relay":{"capReached":true,"connected":true,"statusText":"Up since 9:00"}})";

// These seven keys may be absent or null. Every other top-level key in everyKey is required, which
// is why the required count below must equal 25: adding a key to everyKey means updating that
// count or this set.
const std::set<std::string> optionalKeys = {
    "microphoneGranted",          "speechGranted", "projectRoot", "exactModeInstalled",
    "reactNativeHelperInstalled", "cameraGranted", "relay"};

// A value of another JSON type than the one given.
json otherType(const json& value) { return value.is_string() ? json(1) : json("x"); }

TEST(DoctorFacts, EveryKeyReadsAndWritesBackInDeclarationOrder) {
  // compact writes keys in DoctorFacts' declaration order, so reordering the struct's fields
  // breaks the byte-for-byte comparison below.
  const DoctorFacts facts = decode<DoctorFacts>(everyKey);
  EXPECT_EQ(compact(facts), everyKey);
  expectRoundTrip(facts);
  EXPECT_EQ(facts.bridge, BridgeState::notExecutable);
  EXPECT_EQ(facts.connectedDevices.at(0).lastSeenSecondsAgo, 3);
  EXPECT_EQ(facts.relay->statusText, "Up since 9:00");
  EXPECT_EQ(facts.microphoneGranted, false);

  // The pretty form sorts every object's keys and leaves absent ones out.
  DoctorFacts bare = facts;
  // Clearing two optionals lets the checks below confirm that absent values are left out rather
  // than written as null.
  bare.relay.reset();
  bare.projectRoot.reset();
  const std::string text = pretty(bare);
  EXPECT_LT(text.find("\"adbAvailable\""), text.find("\"adbDevices\""));
  EXPECT_LT(text.find("\"kind\""), text.find("\"lastSeenSecondsAgo\""));
  EXPECT_EQ(text.find("relay\""), std::string::npos);
  EXPECT_EQ(text.find("projectRoot\""), std::string::npos);
  // An unset optional is written neither as null nor as its key.
  EXPECT_EQ(text.find("null"), std::string::npos);
  // The pretty text must decode back to exactly the value it came from.
  EXPECT_EQ(decode<DoctorFacts>(text), bare);
}

// Each top-level key is broken in three copies of the full document, so every case differs from a
// valid document by a single key.
TEST(DoctorFacts, EveryRequiredKeyMissingNullOrMistypedFailsTheWholeDecode) {
  const json full = json::parse(everyKey);
  std::size_t required = 0;
  for (const auto& item : full.items()) {
    const std::string key = item.key();
    json removed = full, nulled = full, mistyped = full;
    removed.erase(key);
    nulled[key] = nullptr;
    mistyped[key] = otherType(item.value());
    // A value of the wrong type must fail for every key, optional ones included, and with an error
    // other than a missing key.
    EXPECT_NE(decodeError<DoctorFacts>(mistyped.dump()).kind(), DecodingError::Kind::keyNotFound) << key;
    // For an optional key, removing it and setting it to null decode to the same value, and
    // re-encoding leaves the key out.
    if (optionalKeys.contains(key)) {
      const DoctorFacts fromRemoved = decode<DoctorFacts>(removed.dump());
      EXPECT_EQ(fromRemoved, decode<DoctorFacts>(nulled.dump())) << key;
      EXPECT_FALSE(keysOf(compact(fromRemoved)).contains(key)) << key;
      continue;
    }
    ++required;
    // A required key gives keyNotFound when removed and valueNotFound when null, so the error kind
    // tells the two apart.
    EXPECT_EQ(decodeError<DoctorFacts>(removed.dump()).kind(), DecodingError::Kind::keyNotFound) << key;
    EXPECT_EQ(decodeError<DoctorFacts>(nulled.dump()).kind(), DecodingError::Kind::valueNotFound) << key;
  }
  EXPECT_EQ(required, 25u);

  // The nested records' keys are all required too.
  for (const auto& [list, pointer] : {std::pair{"connectedDevices", "/connectedDevices/0"}, {"relay", "/relay"}}) {
    for (const auto& item : full.at(json::json_pointer(pointer)).items()) {
      json removed = full, nulled = full, mistyped = full;
      removed.at(json::json_pointer(pointer)).erase(item.key());
      nulled.at(json::json_pointer(pointer))[item.key()] = nullptr;
      mistyped.at(json::json_pointer(pointer))[item.key()] = otherType(item.value());
      for (const json& broken : {removed, nulled, mistyped}) {
        EXPECT_TRUE(decodeError<DoctorFacts>(broken.dump()).path().starts_with(list)) << broken.dump();
      }
    }
  }
}

// Each of the four texts decodes to its state.
TEST(DoctorFacts, BridgeTextsAreExact) {
  json facts = json::parse(everyKey);
  for (const auto& [text, state] : {std::pair{"ok", BridgeState::ok},
                                    {"missing", BridgeState::missing},
                                    {"notExecutable", BridgeState::notExecutable},
                                    {"unavailable", BridgeState::unavailable}}) {
    facts["bridge"] = text;
    EXPECT_EQ(decode<DoctorFacts>(facts.dump()).bridge, state) << text;
  }
  // Matching is exact: other case, a snake_case spelling or an empty string fails, and the error
  // names the bridge key.
  for (const char* text : {"Missing", "OK", "not_executable", ""}) {
    facts["bridge"] = text;
    EXPECT_EQ(decodeError<DoctorFacts>(facts.dump()).path(), "bridge") << text;
  }
}

// A missing, zero or negative size counts as no file. Such a file reads as missing when a bundled
// spare exists, otherwise unavailable. A file of at least one byte that is executable is ok
// whether or not a spare exists. A non-executable file is notExecutable only when a spare exists,
// else unavailable.
TEST(BridgeRepair, AnEmptyFileCountsAsNoFileAndOnlyASpareCopyCanBePutBack) {
  const struct {
    bool bundled;
    std::optional<std::int64_t> bytes;
    bool executable;
    BridgeState expected;
  } cases[] = {
      {true, std::nullopt, true, BridgeState::missing},
      {true, 0, true, BridgeState::missing},
      {true, -5, false, BridgeState::missing},
      {false, std::nullopt, true, BridgeState::unavailable},
      {false, 0, true, BridgeState::unavailable},
      {false, 1200, false, BridgeState::unavailable},
      {true, 1200, false, BridgeState::notExecutable},
      {true, 1200, true, BridgeState::ok},
      {false, 1200, true, BridgeState::ok},
      {true, 1, true, BridgeState::ok},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BridgeRepair::state(c.bundled, c.bytes, c.executable), c.expected)
        << c.bundled << " " << c.bytes.value_or(-1) << " " << c.executable;
  }
}

}  // namespace
}  // namespace Kestrel::DoctorFactsTests
