/*
 * Tests PairedDevices, the list of phones that finished pairing, and its PairedDevice entries.
 * Bundle ids are trimmed, and the placeholder unknown is treated as absent. Entries round-trip
 * through JSON with absent keys left out. adopt and learnApp update the list when a phone pairs
 * again or reports its app.
 */
#include "KestrelCore/Phones/PairedDevices.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "KestrelProtocol/Support/CodingError.hpp"
#include "KestrelProtocol/Support/KestrelJSON.hpp"

namespace Kestrel::PairedDevicesTests {
namespace {

using Text = std::optional<std::string>;

const Date pairedAt = Date::fromSecondsSince1970(1'700'000'000);

PairedDevice entry(const std::string& id, const std::string& name, Text bundleId = std::nullopt,
                   Text appName = std::nullopt) {
  return PairedDevice::make(id, name, pairedAt, std::nullopt, bundleId, appName);
}

std::vector<std::string> ids(const PairedDevices& list) {
  std::vector<std::string> out;
  for (const PairedDevice& device : list.devices()) out.push_back(device.id);
  return out;
}

// Whitespace, including newlines, is trimmed, and unknown in any case means no id. The case of a
// real id is kept, and unknown.app is an ordinary id.
TEST(PairedDevices, KnownBundleIDs) {
  const struct {
    Text given;
    Text known;
  } cases[] = {
      {std::nullopt, std::nullopt},
      {"", std::nullopt},
      {" \t\n", std::nullopt},
      {"  UNKNOWN ", std::nullopt},
      {"Unknown", std::nullopt},
      {"  com.Example.App\n", "com.Example.App"},
      {"unknown.app", "unknown.app"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PairedDevices::knownBundleID(c.given), c.known) << c.given.value_or("<none>");
    // make applies the same rule to the bundle id it is given.
    EXPECT_EQ(entry("p", "Phone", c.given).bundleId, c.known);
  }
}

TEST(PairedDevices, DecodingKeepsWhatWasStoredAndLeavesOutAbsentKeys) {
  const PairedDevice bare = entry("p1", "Pixel");
  const std::string json = KestrelJSON::encoder(false).encode(bare);
  // Dates are written with milliseconds, and unset optional fields are left out.
  EXPECT_EQ(json, R"({"id":"p1","name":"Pixel","pairedAt":"2023-11-14T22:13:20.000Z"})");
  EXPECT_EQ(KestrelJSON::decoder().decode<PairedDevice>(json), bare);

  // Decoding takes what was stored as it is: unknown stays as a bundle id, unlike with make, and a
  // date without milliseconds is accepted.
  const auto stored = KestrelJSON::decoder().decode<PairedDevice>(
      R"({"id":"p2","name":"Pixel","pairedAt":"2023-11-14T22:13:20Z","bundleId":"unknown","appName":"Shop","devicePublicKey":"AAAA"})");
  EXPECT_EQ(stored.bundleId, "unknown");
  EXPECT_EQ(stored.devicePublicKey, "AAAA");
  EXPECT_EQ(KestrelJSON::decoder().decode<PairedDevice>(KestrelJSON::encoder(false).encode(stored)), stored);

  // A missing id, name or pairedAt each fails with DecodingError.
  for (const char* missing : {R"({"name":"P","pairedAt":"2023-11-14T22:13:20Z"})", R"({"id":"p","pairedAt":"2023-11-14T22:13:20Z"})",
                              R"({"id":"p","name":"P"})"}) {
    EXPECT_THROW(KestrelJSON::decoder().decode<PairedDevice>(missing), DecodingError) << missing;
  }
}

TEST(PairedDevices, TitleAndApproval) {
  // The app name is appended after a middle dot unless it is absent, empty, or the same as the
  // device name.
  EXPECT_EQ(entry("p", "Pixel 8", "com.a", "Shop").title(), "Pixel 8 \u00B7 Shop");
  EXPECT_EQ(entry("p", "Pixel 8", "com.a", "Pixel 8").title(), "Pixel 8");
  EXPECT_EQ(entry("p", "Pixel 8", "com.a", "").title(), "Pixel 8");
  EXPECT_EQ(entry("p", "Pixel 8").title(), "Pixel 8");

  // With no device key, the approval carries an empty key.
  EXPECT_EQ(entry("p", "Pixel 8").approved(), (ApprovedDevice{"p", "", "Pixel 8", pairedAt}));
  const PairedDevice keyed = PairedDevice::make("q", "iPhone", pairedAt, "KEY");
  EXPECT_EQ(keyed.approved(), (ApprovedDevice{"q", "KEY", "iPhone", pairedAt}));
}

TEST(PairedDevices, AdoptReplacesTheSameNameAndAppButReportsOnlyThose) {
  const struct {
    const char* what;
    PairedDevice added;
    std::vector<std::string> replaced;
    std::vector<std::string> after;
  } cases[] = {
      {"the same id moves to the end", entry("a", "Other"), {}, {"b", "c", "d", "a"}},
      {"same name and bundle id", entry("new", "Pixel", "com.shop"), {"b"}, {"a", "c", "d", "new"}},
      {"bundle id differs", entry("new", "Pixel", "com.other"), {}, {"a", "b", "c", "d", "new"}},
      {"bundle id on one side only", entry("new", "Pixel"), {"d"}, {"a", "b", "c", "new"}},
      {"name compared exactly", entry("new", "pixel", "com.shop"), {}, {"a", "b", "c", "d", "new"}},
      {"same id and superseding", entry("b", "Pixel"), {"d"}, {"a", "c", "b"}},
  };
  // Each case starts from the same four entries. An entry with the added id is removed silently.
  // An entry with exactly the same name and the same bundle id, where two absent ids count as the
  // same, is replaced and its id returned. The added entry always ends up last.
  for (const auto& c : cases) {
    PairedDevices list({entry("a", "iPhone"), entry("b", "Pixel", "com.shop"), entry("c", "Pixel", "com.else"),
                        entry("d", "Pixel")});
    EXPECT_EQ(list.adopt(c.added), c.replaced) << c.what;
    EXPECT_EQ(ids(list), c.after) << c.what;
    EXPECT_EQ(list.devices().back(), c.added) << c.what;
  }
}

TEST(PairedDevices, AdoptSupersedesAnotherPhoneLeftAtTheSameDefaultName) {
  // Two phones both called "iPhone" that never reported an app are taken for
  // one phone that paired again.
  PairedDevices list({entry("first", "iPhone")});
  EXPECT_EQ(list.adopt(entry("second", "iPhone")), std::vector<std::string>{"first"});
  EXPECT_EQ(ids(list), std::vector<std::string>{"second"});
}

TEST(PairedDevices, LearnAppOnceAndKeepsAnAppNameAlreadyThere) {
  PairedDevices list({entry("a", "Pixel"), PairedDevice::make("b", "iPhone", pairedAt, std::nullopt, std::nullopt, "Kept")});
  // A placeholder bundle id or an unknown device id changes nothing and returns false.
  EXPECT_FALSE(list.learnApp("a", "UNKNOWN", "Shop"));
  EXPECT_FALSE(list.learnApp("missing", "com.shop", "Shop"));
  // The bundle id is stored trimmed, keeping its case.
  EXPECT_TRUE(list.learnApp("a", " com.Shop ", "Shop"));
  EXPECT_EQ(list.devices()[0].bundleId, "com.Shop");
  EXPECT_EQ(list.devices()[0].appName, "Shop");
  // Once a bundle id is known, later reports are ignored.
  EXPECT_FALSE(list.learnApp("a", "com.other", "Other"));
  EXPECT_EQ(list.devices()[0].bundleId, "com.Shop");
  EXPECT_EQ(list.devices()[0].appName, "Shop");

  // Returns true because b learned a bundle id, but its existing app name is not replaced.
  EXPECT_TRUE(list.learnApp("b", "com.b", "New"));
  EXPECT_EQ(list.devices()[1].appName, "Kept");
}

TEST(PairedDevices, Removing) {
  PairedDevices list({entry("a", "A"), entry("b", "B"), entry("c", "C")});
  list.remove("b");
  // Removing an unknown id is a no-op.
  list.remove("missing");
  EXPECT_EQ(ids(list), (std::vector<std::string>{"a", "c"}));
  list.removeAll();
  EXPECT_EQ(list, PairedDevices());
}

}  // namespace
}  // namespace Kestrel::PairedDevicesTests
