/*
 * Tests the classifier that turns a diagnostic row into a fix plan. plan reads a row's id, status
 * and action string and returns a fix class, an optional repair, the action echoed back and a
 * review flag. effectiveClass then lowers an automatic plan whose repair gave up. fixAll applies
 * both to a row list, such as the one Doctor::run returns, and splits the plans into ones to run
 * and the rest, dropping repeated actions. repair and action translate between action strings and
 * repairs.
 */
#include <gtest/gtest.h>

#include "KestrelCore/Doctor/Doctor.hpp"
#include "KestrelCore/Doctor/DoctorClassifier.hpp"

namespace Kestrel::DoctorClassifierTests {
namespace {

using C = DoctorFixClass;
using R = DoctorRepair;
using S = DiagnosticCheck::Status;

// Builds a row positionally in DiagnosticCheck's field order: id, title, status, detail, fix,
// action. Title and detail are fixed and fix is always absent, so only id, status and action can
// steer the classifier.
DiagnosticCheck check(std::string id, S status, std::optional<std::string> action) {
  return DiagnosticCheck{std::move(id), "title", status, "detail", std::nullopt, std::move(action)};
}

// Rows with the same id but different actions show which rule wins. For example, device-server
// with restart:device-server is automatic restartDeviceServer. With open-settings:local-network it
// is explain but still names reregisterBonjour. With no action it is automatic reregisterBonjour,
// and with update:helper it is a reviewed oneClick. The id "somewhere" rows show the generic
// prefix rules: open-settings is explain, install and choose are reviewed oneClick, run is
// oneClick, and a prefix in other case, as in "Open-settings:x", matches none of them.
TEST(DoctorClassifier, TheFirstMatchingRuleDecides) {
  const std::optional<std::string> none;
  const struct {
    const char* id;
    std::optional<std::string> action;
    std::optional<C> fixClass;  // none: no plan
    std::optional<R> repair;
    bool review;
  } cases[] = {
      {"device-server", "restart:device-server", C::automatic, R::restartDeviceServer, false},
      {"device-server", "open-settings:local-network", C::explain, R::reregisterBonjour, false},
      {"device-server", none, C::automatic, R::reregisterBonjour, false},
      {"device-server", "update:helper", C::oneClick, std::nullopt, true},
      {"device-server", "restart:mcp", C::oneClick, std::nullopt, false},
      {"mcp", "restart:mcp", C::automatic, R::restartMCP, false},
      {"mcp", none, C::automatic, R::restartMCP, false},
      {"mcp-bridge", "run:bridge", C::automatic, R::rewriteBridge, false},
      {"mcp-bridge", none, C::explain, std::nullopt, false},
      {"agents", "restore:agents", C::automatic, R::restoreAgents, false},
      {"agents", "connect:agents", C::oneClick, std::nullopt, false},
      {"agents", none, C::explain, std::nullopt, false},
      {"adb", "run:adb-reverse", C::automatic, R::relinkAndroid, false},
      {"index", "run:reindex", C::automatic, R::reindexProject, false},
      {"index", "choose:project", C::oneClick, std::nullopt, true},
      {"index", none, C::explain, std::nullopt, false},
      {"relay-link", none, C::automatic, R::reconnectRelay, false},
      {"exact", "install:exact-ios", C::oneClick, std::nullopt, true},
      {"rn", none, C::oneClick, std::nullopt, true},
      {"device-iPhone", "update:helper", C::oneClick, std::nullopt, true},
      {"devices", none, C::explain, std::nullopt, false},
      {"accessibility", "open-settings:accessibility", C::explain, std::nullopt, false},
      {"camera", "explain:camera", C::explain, std::nullopt, false},
      {"somewhere", "open-settings:anything", C::explain, std::nullopt, false},
      {"somewhere", "install:thing", C::oneClick, std::nullopt, true},
      {"somewhere", "choose:thing", C::oneClick, std::nullopt, true},
      {"somewhere", "run:thing", C::oneClick, std::nullopt, false},
      {"somewhere", "Open-settings:x", C::oneClick, std::nullopt, false},
  };
  // The trace prints "(none)" for a missing action, so a failure names the exact table row.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.id) + " " + c.action.value_or("(none)"));
    // Warning and failing rows must give the same plan, and the plan carries the row's id and
    // action unchanged.
    for (const S status : {S::warning, S::failing}) {
      const auto plan = DoctorClassifier::plan(check(c.id, status, c.action));
      // ASSERT_TRUE ends the test before the next line dereferences an empty optional.
      ASSERT_TRUE(plan);
      // Every table row must set fixClass, because it is dereferenced here without a check.
      EXPECT_EQ(*plan, (DoctorFixPlan{c.id, *c.fixClass, c.repair, c.action, c.review}));
    }
    // A row that is ok or skipped never gets a plan, even when it carries an action that would
    // otherwise classify.
    EXPECT_EQ(DoctorClassifier::plan(check(c.id, S::ok, c.action)), std::nullopt);
    EXPECT_EQ(DoctorClassifier::plan(check(c.id, S::skipped, c.action)), std::nullopt);
  }
}

// Only an automatic plan whose own repair is in the gave-up set changes class: mcp has an action,
// so it becomes oneClick. bonjour has none, so it becomes explain. An unrelated repair in the set,
// as in the second case, changes nothing. An automatic plan with no repair, and plans that were
// already oneClick or explain, keep their class.
TEST(DoctorFixPlan, AnAutomaticRepairThatGaveUpIsOfferedOrExplained) {
  const DoctorFixPlan mcp{"mcp", C::automatic, R::restartMCP, "restart:mcp", false};
  const DoctorFixPlan bonjour{"device-server", C::automatic, R::reregisterBonjour, std::nullopt, false};
  const DoctorFixPlan orphan{"x", C::automatic, std::nullopt, std::nullopt, false};
  const DoctorFixPlan oneClick{"agents", C::oneClick, std::nullopt, "connect:agents", false};
  const DoctorFixPlan explained{"device-server", C::explain, R::reregisterBonjour, "open-settings:local-network",
                                false};
  const std::set<R> both = {R::restartMCP, R::reregisterBonjour};
  const struct {
    DoctorFixPlan plan;
    std::set<R> gaveUp;
    C expected;
  } cases[] = {
      {mcp, {}, C::automatic},      {mcp, {R::reregisterBonjour}, C::automatic},
      {mcp, both, C::oneClick},     {bonjour, both, C::explain},
      {orphan, both, C::automatic}, {oneClick, both, C::oneClick},
      {explained, {}, C::explain},
  };
  // The check id is streamed so a failing case can be told apart from the others.
  for (const auto& c : cases) EXPECT_EQ(c.plan.effectiveClass(c.gaveUp), c.expected) << c.plan.checkID;
}

// With server, advertising and accessibility on, one agent detected but not configured, and adb
// present without devices, run returns rows whose plans split as shown. The automatic mcp plan and
// the unreviewed oneClick agents plan go to run. The explain plans and the reviewed index plan go
// to rest, in row order.
TEST(DoctorClassifier, FixAllRunsEachActionOnceAndLeavesTheRest) {
  DoctorFacts facts;
  // Chained assignment sets all three flags to true.
  facts.deviceServerListening = facts.bonjourAdvertising = facts.accessibilityGranted = true;
  facts.agentsDetected = {"codex"};
  facts.adbAvailable = true;
  const std::vector<DiagnosticCheck> rows = Doctor::run(facts);
  const auto all = DoctorClassifier::fixAll(rows, {});
  EXPECT_EQ(all.run, (std::vector<DoctorFixPlan>{
                         {"mcp", C::automatic, R::restartMCP, "restart:mcp", false},
                         {"agents", C::oneClick, std::nullopt, "connect:agents", false},
                     }));
  EXPECT_EQ(all.rest, (std::vector<DoctorFixPlan>{
                          {"devices", C::explain, std::nullopt, std::nullopt, false},
                          {"screen", C::explain, std::nullopt, "open-settings:screen-recording", false},
                          {"index", C::oneClick, std::nullopt, "choose:project", true},
                      }));
  // isEmpty is false here because run holds plans; the last case shows rest alone does not count.
  EXPECT_FALSE(all.isEmpty());

  // A repair that gave up leaves the run list; a second row with a taken
  // action is dropped from both lists.
  std::vector<DiagnosticCheck> twice = {check("mcp", S::failing, "restart:mcp"),
                                        check("other", S::warning, "restart:mcp"), check("ok", S::ok, "restart:mcp")};
  // Both rows carry restart:mcp, so the second is dropped from both lists once the first takes the
  // action, and the ok row gets no plan at all.
  const auto once = DoctorClassifier::fixAll(twice, {});
  EXPECT_EQ(once.run.size(), 1u);
  EXPECT_EQ(once.run[0].checkID, "mcp");
  EXPECT_TRUE(once.rest.empty());
  // restartMCP gave up, so mcp's plan becomes oneClick through effectiveClass, yet it stays in
  // run.
  const auto gaveUp = DoctorClassifier::fixAll(twice, {R::restartMCP});
  EXPECT_EQ(gaveUp.run.size(), 1u);
  EXPECT_EQ(gaveUp.run[0].checkID, "mcp");  // offered as a button, still runnable
  // A device-server warning with no action plans automatic reregisterBonjour. With that repair
  // given up and no action to offer, it drops to explain, so run is empty while rest holds one
  // plan.
  const auto nothing =
      DoctorClassifier::fixAll({check("device-server", S::warning, std::nullopt)}, {R::reregisterBonjour});
  EXPECT_TRUE(nothing.isEmpty());
  EXPECT_EQ(nothing.rest.size(), 1u);
}

// repair only accepts exact strings: an empty string and "Restart:mcp" in other case both give
// none. Each repair that has an action string maps back to that same string through action.
TEST(DoctorClassifier, ActionsAndRepairsMatchExactlyInRepairOrder) {
  const struct {
    const char* action;
    std::optional<R> repair;
  } cases[] = {
      {"restart:device-server", R::restartDeviceServer},
      {"restart:mcp", R::restartMCP},
      {"run:adb-reverse", R::relinkAndroid},
      {"run:bridge", R::rewriteBridge},
      {"restore:agents", R::restoreAgents},
      {"run:reindex", R::reindexProject},
      {"restart:relay", R::reconnectRelay},
      {"open-settings:local-network", std::nullopt},
      {"connect:agents", std::nullopt},
      {"update:helper", std::nullopt},
      {"explain:camera", std::nullopt},
      {"", std::nullopt},
      {"Restart:mcp", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DoctorClassifier::repair(c.action), c.repair) << c.action;
    // Only the rows with a repair are checked both ways; the actions without a repair have nothing
    // to map back to.
    if (c.repair) {
      EXPECT_EQ(DoctorClassifier::action(*c.repair), c.action);
    }
  }
  // reregisterBonjour and cleanRecordings have no action string, so no row action can request them
  // directly.
  EXPECT_EQ(DoctorClassifier::action(R::reregisterBonjour), std::nullopt);
  EXPECT_EQ(DoctorClassifier::action(R::cleanRecordings), std::nullopt);
  // Raw values use snake_case and are matched exactly, so the camel-case spelling does not read
  // back.
  EXPECT_EQ(rawValue(C::oneClick), "one_click");
  EXPECT_EQ(fromRawValue<C>("oneClick"), std::nullopt);
}

}  // namespace
}  // namespace Kestrel::DoctorClassifierTests
