/*
 * Tests LiveDevice, the record for one connected device: its ten-key JSON form and strict reading
 * back, equality and hashing over every field, the one-line description, and the two handle
 * helpers. Each test starts from phone() and changes only the fields it checks. referenceHandle
 * recomputes FNV-1a separately, so stableHandle is checked against the arithmetic rather than
 * against its own output.
 */
#include "KestrelCore/MCP/LiveDevice.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <unordered_set>

#include "KestrelProtocol/Support/UntypedJSON.hpp"

namespace Kestrel::LiveDeviceTests {
namespace {

using nlohmann::json;

// Fields are positional in the order id, connection, name, app, appID, kind, os, route,
// viaVMService, pinned, as the JSON comparison in the first test confirms.
LiveDevice phone() {
  return LiveDevice{"1a2b3c4d", "conn-1", "Test iPhone", "Shop", std::string("com.example.shop"),
                    "ios",      "iOS 18.2", "wifi",      false,  true};
}

// 64-bit FNV-1a written out independently of the code under test.
std::string referenceHandle(const std::string& text) {
  // This is the FNV-1a 64-bit offset basis; the multiply below uses the 64-bit FNV prime, and
  // unsigned arithmetic wraps modulo 2^64 as the algorithm needs.
  std::uint64_t h = 14695981039346656037ULL;
  for (unsigned char c : text) {
    // Each byte is XORed in before the multiply, which is what makes this FNV-1a and not FNV-1.
    // Bytes pass through unsigned char so non-ASCII UTF-8 bytes are not sign-extended.
    h = (h ^ c) * 1099511628211ULL;
  }
  char buffer[17];
  // Sixteen hex digits plus the terminator fill 17 bytes; keeping the first 8 keeps the upper 32
  // bits, so "a" gives af63dc4c.
  std::snprintf(buffer, sizeof buffer, "%016llx", static_cast<unsigned long long>(h));
  return std::string(buffer, 8);
}

TEST(LiveDeviceTest, JSONWritesAllTenKeysWithNullAppID) {
  EXPECT_EQ(phone().json(), json::parse(R"({"id":"1a2b3c4d","connection":"conn-1","name":"Test iPhone","app":"Shop",
    "appID":"com.example.shop","kind":"ios","os":"iOS 18.2","route":"wifi","viaVMService":false,"pinned":true})"));

  // appID is the only optional field; writing it must still emit the key as null rather than drop
  // it, so the object keeps ten keys and reads back equal.
  LiveDevice bare = phone();
  bare.appID.reset();
  const json written = bare.json();
  ASSERT_TRUE(written.contains("appID"));
  EXPECT_TRUE(written["appID"].is_null());
  EXPECT_EQ(written.size(), 10u);
  EXPECT_EQ(LiveDevice::fromJSON(written), bare);
  EXPECT_EQ(LiveDevice::fromJSON(phone().json()), phone());
}

TEST(LiveDeviceTest, ReadingRequiresIDNameAndAppAndDefaultsTheRest) {
  for (const char* text : {R"({"name":"n","app":"a"})", R"({"id":"i","app":"a"})", R"({"id":"i","name":"n"})",
                           R"({"id":7,"name":"n","app":"a"})", R"({"id":"i","name":null,"app":"a"})", R"([])",
                           R"("id")"}) {
    // Each text lacks one of id, name or app, gives one of them a non-string or null, or is not an
    // object at all, and each is rejected outright.
    EXPECT_EQ(LiveDevice::fromJSON(json::parse(text)), std::nullopt) << text;
  }

  // Optional keys of the wrong type fall back to defaults instead of failing: appID to none, kind,
  // os and route to empty, both flags to false, and a missing connection to the id, which is why
  // the expected value repeats "i".
  const auto device = LiveDevice::fromJSON(json::parse(
      R"({"id":"i","name":"n","app":"a","appID":5,"kind":true,"os":null,"route":[],"viaVMService":"yes","pinned":1})"));
  ASSERT_TRUE(device);
  EXPECT_EQ(*device, (LiveDevice{"i", "i", "n", "a", std::nullopt, "", "", "", false, false}));

  const auto relayed = LiveDevice::fromJSON(json::parse(R"({"id":"i","connection":"relay:x","name":"n","app":"a"})"));
  ASSERT_TRUE(relayed);
  EXPECT_EQ(relayed->connection, "relay:x");
}

TEST(LiveDeviceTest, EqualityAndHashingCoverEveryField) {
  std::unordered_set<LiveDevice> set{phone()};
  EXPECT_EQ(set.count(phone()), 1u);
  LiveDevice other = phone();
  other.pinned = false;
  EXPECT_NE(other, phone());
  other = phone();
  other.appID.reset();
  EXPECT_NE(other, phone());
  EXPECT_NE(other.hashValue(), phone().hashValue());
}

TEST(LiveDeviceTest, WrittenBytesAndEqualityFollowTheRecordRule) {
  LiveDevice device = phone();
  device.connection = "relay:a/b";
  device.name = "Caf\u00e9";
  device.appID.reset();
  EXPECT_EQ(UntypedJSON::write(device.json()),
            R"({"app":"Shop","appID":null,"connection":"relay:a/b","id":"1a2b3c4d","kind":"ios","name":")"
            "Caf\u00e9"
            R"(","os":"iOS 18.2","pinned":true,"route":"wifi","viaVMService":false})");
  // Texts compare and hash by canonical equivalence, as in every record.
  LiveDevice decomposed = device;
  // An e followed by a combining acute accent is the decomposed form of the precomposed é above.
  decomposed.name = "Cafe\u0301";
  EXPECT_EQ(decomposed, device);
  EXPECT_EQ(decomposed.hashValue(), device.hashValue());
}

TEST(LiveDeviceTest, LineDescribesHowThePhoneIsReached) {
  struct Case {
    std::string name, os, route;
    bool vm;
    std::string expected;
  };
  // Route words map case-sensitively, so WiFi and Bluetooth pass through unchanged. On Android a
  // simulator route depends on the name: sdk_gphone64_arm64 reads as a simulator, Pixel 8 as USB
  // and adb. An empty os or route drops its part, both empty drop the parentheses, and
  // viaVMService replaces the whole suffix.
  const Case cases[] = {
      {"Test iPhone", "iOS 18.2", "wifi", false, "1a2b3c4d  Shop on Test iPhone  (iOS 18.2, Wi-Fi)"},
      {"Test iPhone", "iOS 18.2", "usb", false, "1a2b3c4d  Shop on Test iPhone  (iOS 18.2, USB)"},
      {"iPhone 16", "iOS 18.2", "simulator", false,
       "1a2b3c4d  Shop on iPhone 16  (iOS 18.2, Simulator or Emulator on this Mac)"},
      {"Pixel 8", "Android 15", "simulator", false, "1a2b3c4d  Shop on Pixel 8  (Android 15, USB, adb)"},
      {"sdk_gphone64_arm64", "Android 15", "simulator", false,
       "1a2b3c4d  Shop on sdk_gphone64_arm64  (Android 15, Simulator or Emulator on this Mac)"},
      {"Pixel 8", "Android 15", "adb", false, "1a2b3c4d  Shop on Pixel 8  (Android 15, adb)"},
      {"Pixel 8", "", "relay", false, "1a2b3c4d  Shop on Pixel 8  (relay)"},
      {"Pixel 8", "Android 15", "", false, "1a2b3c4d  Shop on Pixel 8  (Android 15)"},
      {"Pixel 8", "Android 15", "Bluetooth", false, "1a2b3c4d  Shop on Pixel 8  (Android 15, Bluetooth)"},
      {"Pixel 8", "Android 15", "WiFi", false, "1a2b3c4d  Shop on Pixel 8  (Android 15, WiFi)"},
      {"Pixel 8", "", "", false, "1a2b3c4d  Shop on Pixel 8"},
      {"Pixel 8", "Android 15", "usb", true, "1a2b3c4d  Shop on Pixel 8  (Flutter VM service)"},
  };
  for (const Case& c : cases) {
    LiveDevice device = phone();
    device.name = c.name;
    device.os = c.os;
    device.route = c.route;
    device.viaVMService = c.vm;
    EXPECT_EQ(device.line(), c.expected) << c.name << " " << c.route;
  }
  EXPECT_EQ(phone().label(), "Shop on Test iPhone");
}

TEST(LiveDeviceTest, HandleFromConnection) {
  // These cases show "relay:" removed even mid-text, as in the xrelay case, and matched
  // case-sensitively, with the rest lowercased and cut to 8 characters; RELAY:12 survives whole
  // because it is exactly 8 long.
  EXPECT_EQ(LiveDevice::handle("relay:ABCDEF0123456789"), "abcdef01");
  EXPECT_EQ(LiveDevice::handle("relay:Ab"), "ab");
  EXPECT_EQ(LiveDevice::handle("xrelay:relay:Q"), "xq");
  EXPECT_EQ(LiveDevice::handle("RELAY:12"), "relay:12");
  EXPECT_EQ(LiveDevice::handle(""), "");
}

TEST(LiveDeviceTest, StableHandleIsTheUpperHalfOfFNV1a) {
  // The published test vector pins the constants down.
  EXPECT_EQ(referenceHandle("a"), "af63dc4c");

  // Kind, name and appID are lowercased, non-ASCII letters included, and joined with '|' before
  // hashing, so a missing and an empty appID give the same handle.
  EXPECT_EQ(LiveDevice::stableHandle("ios", "iPhone", std::nullopt), referenceHandle("ios|iphone|"));
  EXPECT_EQ(LiveDevice::stableHandle("IOS", "IPHONE", std::string("")), referenceHandle("ios|iphone|"));
  EXPECT_EQ(LiveDevice::stableHandle("android", "Pixel 8", std::string("Com.Example.Shop")),
            referenceHandle("android|pixel 8|com.example.shop"));
  EXPECT_EQ(LiveDevice::stableHandle("", "", std::nullopt), referenceHandle("||"));
  EXPECT_EQ(LiveDevice::stableHandle("ios", "Ärger", std::nullopt), referenceHandle("ios|ärger|"));
  const std::string handle = LiveDevice::stableHandle("ios", "iPhone", std::nullopt);
  EXPECT_EQ(handle.size(), 8u);
  EXPECT_EQ(handle.find_first_not_of("0123456789abcdef"), std::string::npos);
}

}  // namespace
}  // namespace Kestrel::LiveDeviceTests
