/*
 * Tests the repair table, HealNeed and DoctorHealing::needs. The repair table gives each
 * DoctorRepair its raw value, owning check id, grace, settle and quiet flag, plus the notice text
 * shown after it runs. HealNeed::make builds one needed repair from a repair and the quiet,
 * retryOnly and detail options. needs reads a DoctorFacts and returns the repairs it calls for, in
 * repair order. Each case starts from healthy(), changes a few facts and compares the whole list.
 */
#include <gtest/gtest.h>

#include <functional>

#include "KestrelCore/Doctor/DoctorHealing.hpp"

namespace Kestrel::DoctorHealingTests {
namespace {

// Nothing to repair.
DoctorFacts healthy() {
  // Only these four facts are set; with every other field at its default, the "healthy" case below
  // shows needs returns nothing.
  DoctorFacts facts;
  facts.deviceServerListening = true;
  facts.bonjourAdvertising = true;
  facts.mcpServerListening = true;
  facts.bridge = BridgeState::ok;
  return facts;
}

// The table must list every repair in allCases order, which is also the order needs reports in.
// Two repairs share the device-server check id. Only cleanRecordings is always quiet.
TEST(DoctorRepair, TableInRepairOrder) {
  const struct {
    DoctorRepair repair;
    std::string_view raw, checkID;
    double grace;
  } rows[] = {
      {DoctorRepair::restartDeviceServer, "restart_device_server", "device-server", 8},
      {DoctorRepair::reregisterBonjour, "reregister_bonjour", "device-server", 12},
      {DoctorRepair::restartMCP, "restart_mcp", "mcp", 8},
      {DoctorRepair::relinkAndroid, "relink_android", "adb", 8},
      {DoctorRepair::rewriteBridge, "rewrite_bridge", "mcp-bridge", 5},
      {DoctorRepair::restoreAgents, "restore_agents", "agents", 5},
      {DoctorRepair::reindexProject, "reindex_project", "index", 10},
      {DoctorRepair::reconnectRelay, "reconnect_relay", "relay-link", 45},
      {DoctorRepair::cleanRecordings, "clean_recordings", "recordings", 30},
  };
  const auto all = allCases<DoctorRepair>();
  // Checking the count first keeps rows[i] in range inside the loop.
  ASSERT_EQ(all.size(), std::size(rows));
  for (std::size_t i = 0; i < all.size(); ++i) {
    EXPECT_EQ(all[i], rows[i].repair);
    EXPECT_EQ(rawValue(rows[i].repair), rows[i].raw);
    EXPECT_EQ(traits(rows[i].repair).checkID, rows[i].checkID);
    EXPECT_EQ(traits(rows[i].repair).grace, rows[i].grace);
    EXPECT_EQ(traits(rows[i].repair).alwaysQuiet, rows[i].repair == DoctorRepair::cleanRecordings);
  }
  EXPECT_EQ(traits(DoctorRepair::restartMCP).settle, 1.5);
  // Raw values are matched case-sensitively, so a capitalised spelling reads as no repair.
  EXPECT_EQ(fromRawValue<DoctorRepair>("Restart_mcp"), std::nullopt);
}

// Only restoreAgents puts the detail into its text. Without a detail it falls back to a generic
// wording. Other repairs ignore any detail they are given, as reindexProject does with "Shop".
TEST(DoctorRepair, OnlyRestoringAgentsNamesWhatItTouched) {
  EXPECT_EQ(notice(DoctorRepair::restoreAgents, "Cursor, Zed"), "Reconnected Cursor, Zed");
  EXPECT_EQ(notice(DoctorRepair::restoreAgents, std::nullopt), "Reconnected an agent");
  EXPECT_EQ(notice(DoctorRepair::reindexProject, "Shop"), "Re-indexed your project");
  EXPECT_EQ(notice(DoctorRepair::reregisterBonjour, std::nullopt), "Phones can find this Mac again");
  EXPECT_EQ(notice(DoctorRepair::cleanRecordings, std::nullopt), "Cleared old recordings");
}

// A need is quiet when the caller asks for it or when the repair is always quiet. An empty detail
// and no detail make different needs.
TEST(HealNeed, AnAlwaysQuietRepairMakesAQuietNeed) {
  EXPECT_TRUE(HealNeed::make(DoctorRepair::cleanRecordings, false).quiet);
  EXPECT_FALSE(HealNeed::make(DoctorRepair::reindexProject, false).quiet);
  EXPECT_TRUE(HealNeed::make(DoctorRepair::reindexProject, true).quiet);
  EXPECT_NE(HealNeed::make(DoctorRepair::restoreAgents, false, false, ""),
            HealNeed::make(DoctorRepair::restoreAgents, false, false, std::nullopt));
}

TEST(DoctorHealing, NeedsFollowTheFactsInRepairOrder) {
  using R = DoctorRepair;
  // The defaults mirror HealNeed::make, so a case lists only the options that differ.
  const auto need = [](R repair, bool quiet = false, bool retryOnly = false,
                       std::optional<std::string> detail = std::nullopt) {
    return HealNeed::make(repair, quiet, retryOnly, std::move(detail));
  };
  // A down server yields only restartDeviceServer, not reregisterBonjour as well, so the restart
  // covers both missing facts.
  const struct {
    const char* name;
    std::function<void(DoctorFacts&)> change;
    std::vector<HealNeed> expected;
  } cases[] = {
      {"healthy", [](DoctorFacts&) {}, {}},
      {"server down and not advertised",
       [](DoctorFacts& f) { f.deviceServerListening = f.bonjourAdvertising = false; },
       {need(R::restartDeviceServer)}},
      {"not advertised", [](DoctorFacts& f) { f.bonjourAdvertising = false; }, {need(R::reregisterBonjour)}},
      {"not advertised, network blocked",
       [](DoctorFacts& f) {
         // When the local network is blocked, the bonjour need is still reported but marked
         // retryOnly.
         f.bonjourAdvertising = false;
         f.localNetworkBlocked = true;
       },
       {need(R::reregisterBonjour, false, true)}},
      {"agent server down", [](DoctorFacts& f) { f.mcpServerListening = false; }, {need(R::restartMCP)}},
      {"adb without devices", [](DoctorFacts& f) { f.adbAvailable = true; }, {}},
      {"adb device not linked",
       [](DoctorFacts& f) {
         // Relinking is needed only when adb is present, lists a device and reverse is inactive.
         // adb without devices, or with reverse already active, needs nothing.
         f.adbAvailable = true;
         f.adbDevices = {"Pixel"};
       },
       {need(R::relinkAndroid)}},
      {"adb device linked",
       [](DoctorFacts& f) {
         f.adbAvailable = f.adbReverseActive = true;
         f.adbDevices = {"Pixel"};
       },
       {}},
      {"bridge missing", [](DoctorFacts& f) { f.bridge = BridgeState::missing; }, {need(R::rewriteBridge)}},
      {"bridge not executable",
       [](DoctorFacts& f) { f.bridge = BridgeState::notExecutable; },
       {need(R::rewriteBridge)}},
      {"bridge unavailable", [](DoctorFacts& f) { f.bridge = BridgeState::unavailable; }, {}},
      {"agents restorable",
       [](DoctorFacts& f) {
         // The detail lists display names of the known agents in the given order, with unknown
         // names dropped. If only unknown names remain, the need is still made, with an empty
         // detail.
         f.agentsRestorable = {"cursor", "mystery", "zed"};
       },
       {need(R::restoreAgents, false, false, "Cursor, Zed")}},
      {"only unknown agents restorable",
       [](DoctorFacts& f) { f.agentsRestorable = {"mystery"}; },
       {need(R::restoreAgents, false, false, "")}},
      {"empty index",
       [](DoctorFacts& f) {
         // An existing project with zero indexed files needs a loud reindex.
         f.projectRoot = "/p";
         f.projectRootExists = true;
       },
       {need(R::reindexProject)}},
      {"stale index",
       [](DoctorFacts& f) {
         // A stale index that already has files needs only a quiet reindex.
         f.projectRoot = "/p";
         f.projectRootExists = f.indexStale = true;
         f.projectIndexedFiles = 5;
       },
       {need(R::reindexProject, true)}},
      {"indexing",
       [](DoctorFacts& f) {
         // While indexing runs, a stale index needs nothing. A root that no longer exists, or no
         // root at all, also gives no reindex need.
         f.projectRoot = "/p";
         f.projectRootExists = f.projectIndexing = f.indexStale = true;
       },
       {}},
      {"folder gone", [](DoctorFacts& f) { f.projectRoot = "/p"; }, {}},
      {"no project, stale", [](DoctorFacts& f) { f.projectRootExists = f.indexStale = true; }, {}},
      {"relay down", [](DoctorFacts& f) { f.relayLinkDown = true; }, {need(R::reconnectRelay)}},
      {"stale recordings", [](DoctorFacts& f) { f.staleRecordingFolders = 1; }, {need(R::cleanRecordings, true)}},
      {"everything at once",
       [](DoctorFacts& f) {
         // Several failures at once give one need each, in repair order rather than the order the
         // facts were changed.
         f.deviceServerListening = f.mcpServerListening = false;
         f.bridge = BridgeState::missing;
         f.relayLinkDown = true;
         f.staleRecordingFolders = 3;
       },
       {need(R::restartDeviceServer), need(R::restartMCP), need(R::rewriteBridge), need(R::reconnectRelay),
        need(R::cleanRecordings, true)}},
  };
  for (const auto& c : cases) {
    // Each case starts from a fresh healthy copy, so no change carries over into the next case.
    DoctorFacts facts = healthy();
    c.change(facts);
    EXPECT_EQ(DoctorHealing::needs(facts), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace Kestrel::DoctorHealingTests
