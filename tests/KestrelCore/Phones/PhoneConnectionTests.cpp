/*
 * Checks when two phone connections count as the same app or the same phone, how PhoneRows groups
 * connections into one row per phone and words a list of apps, and how
 * LiveDevice::withUniqueHandles gives repeated ids distinct handles. The connection and device
 * helpers fill in fixed values, so each case spells out only the fields it varies.
 */
#include "KestrelCore/Phones/PhoneConnection.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "KestrelCore/MCP/LiveDevice.hpp"

namespace Kestrel::PhoneConnectionTests {
namespace {

using Texts = std::vector<std::string>;

// Builds a connection with model "Pixel8", OS "Android" and a last-seen time of seen seconds since
// 1970; the grouping cases vary seen to choose which connection leads a row.
PhoneConnection connection(const std::string& id, const std::string& name, const std::string& app, double seen = 0,
                           std::optional<std::string> model = "Pixel8", const std::string& os = "Android") {
  return PhoneConnection{id, name, std::move(model), os, "android", app, std::nullopt,
                         Date::fromSecondsSince1970(seen)};
}

TEST(PhoneConnection, SameApp) {
  PhoneConnection a = connection("1", "Ann's  Pixel", "Shop");
  PhoneConnection b = connection("2", "ann's pixel", "Other");
  // Bundle ids that differ only in case still count as one app.
  a.appBundleId = "com.example.App";
  b.appBundleId = "com.example.app";
  EXPECT_TRUE(a.isSameApp(b));
  b.appBundleId = "com.example.else";
  EXPECT_FALSE(a.isSameApp(b));
  // With a bundle id missing on one side, the app names decide.
  b.appBundleId = std::nullopt;
  EXPECT_FALSE(a.isSameApp(b));
  // After trimming and ignoring case, " shop " matches "Shop".
  b.appName = " shop ";
  EXPECT_TRUE(a.isSameApp(b));
  // Equal app names stop matching once the kinds differ.
  b.kind = "flutter";
  EXPECT_FALSE(a.isSameApp(b));
}

TEST(PhoneConnection, SamePhone) {
  const PhoneConnection pixel = connection("1", "Pixel", "A");
  // Name and model match after trimming and ignoring case.
  EXPECT_TRUE(pixel.isSamePhone(connection("2", " PIXEL", "B", 0, "pixel8")));
  // The OS is compared exactly, so "android" and "Android" differ.
  EXPECT_FALSE(pixel.isSamePhone(connection("2", "Pixel", "B", 0, "Pixel8", "android")));
  // A model on only one side refuses the match, while a missing model and an empty one agree.
  EXPECT_FALSE(pixel.isSamePhone(connection("2", "Pixel", "B", 0, std::nullopt)));
  EXPECT_TRUE(connection("1", "P", "A", 0, std::nullopt).isSamePhone(connection("2", "P", "B", 0, "")));

  // Only the group's member is tested for an emulator's name.
  const PhoneConnection emulator = connection("1", "sdk_gphone64_arm64", "A", 0, "sdk_gphone64_arm64");
  const PhoneConnection emulatorModelOnly = connection("2", "Pixel", "A", 0, "sdk_gphone64_arm64");
  // An emulator never matches, not even itself, so two emulators of one name stay apart; an
  // emulator's model alone is enough to mark it.
  EXPECT_FALSE(emulator.isSamePhone(emulator));
  EXPECT_FALSE(emulatorModelOnly.isSamePhone(emulatorModelOnly));
}

TEST(PhoneRows, GroupingByPhone) {
  const struct {
    const char* what;
    std::vector<PhoneConnection> connections;
    // Each expected row lists the lead id, the member ids in input order and the distinct
    // non-empty app names, newest first; in the first case C, seen at 36300, leads P's row and its
    // app Y comes before A's X.
    std::vector<PhoneRow> rows;
  } cases[] = {
      {"two apps on one phone, another phone between",
       {connection("A", "P", "X", 36000), connection("B", "Q", "Z", 36500), connection("C", "P", "Y", 36300)},
       {{"C", {"A", "C"}, {"Y", "X"}}, {"B", {"B"}, {"Z"}}}},
      {"two emulators of one name",
       {connection("e1", "sdk_gphone64_arm64", "X", 1, "sdk_gphone64_arm64"),
        connection("e2", "sdk_gphone64_arm64", "X", 2, "sdk_gphone64_arm64")},
       {{"e1", {"e1"}, {"X"}}, {"e2", {"e2"}, {"X"}}}},
      {"OS names differing in case",
       {connection("1", "P", "X", 1, "M", "iOS"), connection("2", "P", "X", 1, "M", "ios")},
       {{"1", {"1"}, {"X"}}, {"2", {"2"}, {"X"}}}},
      {"equal times: the first is the lead; empty and repeated apps skipped",
       {connection("1", "P", "", 5), connection("2", "P", "X", 5), connection("3", "P", "X", 4),
        connection("4", "P", "", 1)},
       {{"1", {"1", "2", "3", "4"}, {"X"}}}},
      {"no apps at all", {connection("1", "P", "", 5), connection("2", "P", "", 6)}, {{"2", {"1", "2"}, {}}}},
      {"none", {}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(PhoneRows::group(c.connections), c.rows) << c.what;
}

TEST(PhoneRows, AppsLine) {
  const struct {
    Texts apps;
    std::string line;
  } cases[] = {
      {{}, ""}, {{"A"}, "A"}, {{"A", "B"}, "A and B"}, {{"A", "B", "C"}, "A, B and C"}, {{"A", "B", "C", "D"}, "A, B, C and D"},
  };
  // The last two apps are joined by " and ", and any earlier ones by ", ".
  for (const auto& c : cases) EXPECT_EQ(PhoneRows::appsLine(c.apps), c.line);
}

// A LiveDevice whose name comes from its connection; every other field is fixed.
LiveDevice device(const std::string& id, const std::string& connection) {
  return LiveDevice{id, connection, "Phone " + connection, "App", std::nullopt, "ios", "iOS", "wifi", false, false};
}

Texts ids(const std::vector<LiveDevice>& devices) {
  Texts out;
  for (const LiveDevice& d : devices) out.push_back(d.id);
  return out;
}

TEST(LiveDeviceHandles, DuplicatesTakeTheirConnectionsHandle) {
  const std::vector<LiveDevice> distinct = {device("a", "c1"), device("b", "c2")};
  EXPECT_EQ(LiveDevice::withUniqueHandles(distinct), distinct);

  // A repeated id takes its connection's handle: the part after any colon and before the first
  // "-", lowercased, so "relay:ABCDEF12-9" gives "abcdef12". In the third case the first duplicate
  // takes "abcdefgh"; the second tries counter 1, finds "abcdefg1" held and takes "abcdefg2".
  const struct {
    const char* what;
    std::vector<LiveDevice> devices;
    Texts ids;
  } cases[] = {
      {"two duplicates", {device("x", "relay:ABCDEF12-9"), device("x", "0123abcd-x")}, {"abcdef12", "0123abcd"}},
      // The counter takes the handle's last characters, so neither handle is
      // a prefix of the other.
      {"a third already holds the handle",
       {device("x", "relay:ABCDEF12-9"), device("x", "0123abcd-x"), device("0123abcd", "other")},
       {"abcdef12", "0123abc1", "0123abcd"}},
      {"counters go on until one is free",
       {device("d", "abcdefgh-1"), device("d", "abcdefgh-2"), device("d", "abcdefgh-3"), device("abcdefg1", "z")},
       {"abcdefgh", "abcdefg2", "abcdefg3", "abcdefg1"}},
      {"a short handle keeps the digits when they are longer",
       {device("d", "a"), device("d", "a"), device("a", "q")},
       {"2", "2", "a"}},
  };
  for (const auto& c : cases) {
    const std::vector<LiveDevice> result = LiveDevice::withUniqueHandles(c.devices);
    EXPECT_EQ(ids(result), c.ids) << c.what;
    for (std::size_t i = 0; i < result.size(); ++i) {
      // Putting back the input id must give back the input device, so withUniqueHandles changes
      // nothing but ids.
      LiveDevice same = result[i];
      same.id = c.devices[i].id;
      EXPECT_EQ(same, c.devices[i]) << c.what;
    }
  }
}

}  // namespace
}  // namespace Kestrel::PhoneConnectionTests
