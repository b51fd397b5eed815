/*
 * Checks the Doctor audit table: its row counts per fix class, the Markdown it renders, and the
 * text replacement between its start and end markers. For each row it takes the healthy facts,
 * applies the row's make function, checks that exactly the expected top-level fields of
 * DoctorFacts changed, and then checks that Doctor::run yields a check with the row's id whose
 * DoctorClassifier plan has the row's fix class.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <set>
#include <string>

#include "KestrelCore/Doctor/Doctor.hpp"
#include "KestrelCore/Doctor/DoctorAudit.hpp"
#include "KestrelProtocol/Support/KestrelJSON.hpp"

namespace Kestrel::DoctorAuditTests {
namespace {

using Fields = std::set<std::string>;

// Facts are compared through their encoded JSON, one top-level key at a time: any change inside a
// nested value reports only its top key, and keys found in only one side count as changed.
Fields changedFields(const DoctorFacts& before, const DoctorFacts& after) {
  const auto a = nlohmann::json::parse(KestrelJSON::encoder(false).encode(before));
  const auto b = nlohmann::json::parse(KestrelJSON::encoder(false).encode(after));
  Fields changed;
  for (const auto& [key, value] : a.items()) {
    if (!b.contains(key) || b[key] != value) changed.insert(key);
  }
  for (const auto& [key, value] : b.items()) {
    if (!a.contains(key)) changed.insert(key);
  }
  return changed;
}

TEST(DoctorAudit, CountsAndSummaryLine) {
  // 8 + 6 + 11 = 25, the same counts the summary line states.
  EXPECT_EQ(DoctorAudit::rows().size(), 25u);
  EXPECT_EQ(DoctorAudit::count(DoctorFixClass::automatic), 8u);
  EXPECT_EQ(DoctorAudit::count(DoctorFixClass::oneClick), 6u);
  EXPECT_EQ(DoctorAudit::count(DoctorFixClass::explain), 11u);
  const auto markdown = DoctorAudit::markdown();
  EXPECT_TRUE(markdown.starts_with(
      "**25 checks: 8 heal themselves (a), 6 take one click (b), 11 are only explained (c).** Plus 2 housekeeping "
      "repairs and 5 Mac permission rows (all (c), the same permissions as four of the checks).\n\n"
      "| Check | When | What QUIBO detects | Class | What QUIBO does |\n|---|---|---|---|---|\n"))
      << markdown;
  EXPECT_NE(markdown.find("\n| `mcp` | The agent server isn't running | Nothing is listening on 127.0.0.1:47821. | (a) | "
                          "Restarts the agent server. |\n"),
            std::string::npos);
  EXPECT_NE(markdown.find("\n| `clean_recordings` | Deletes recording folders"), std::string::npos);
  EXPECT_TRUE(markdown.ends_with(
      "| Find your phone (Local Network) | Allow starts the check; if it was declined, System Settings. |"));
  // These phrases must not appear anywhere in the rendered Markdown.
  EXPECT_EQ(markdown.find("retry only"), std::string::npos);
  EXPECT_EQ(markdown.find("restores a past choice"), std::string::npos);
}

TEST(DoctorAudit, EachRowsChangeShowsItsConditionToTheDoctor) {
  // One set per audit row, in the same order as DoctorAudit::rows(); the size check below guards
  // that alignment.
  const Fields expected[] = {
      {"deviceServerListening"},
      {"bonjourAdvertising"},
      {"bonjourAdvertising", "localNetworkBlocked"},
      {"connectedDevices"},
      {"connectedDevices"},
      {"mcpServerListening"},
      {"bridge"},
      {"bridge"},
      {"agentsDetected", "agentsConfigured"},
      {"agentsConfigured", "agentsRestorable"},
      {"agentsConfigured"},
      {"accessibilityGranted"},
      {"screenRecordingGranted"},
      {"microphoneGranted"},
      {"cameraGranted"},
      {"adbDevices"},  // adbReverseActive is already false when healthy
      {"adbUnauthorized"},
      {"projectIndexedFiles"},
      {"projectRoot", "projectIndexedFiles", "exactModeInstalled"},
      {"projectRootExists"},
      {"exactModeInstalled"},
      {"reactNativeHelperInstalled"},
      {"phoneLooksBlocked"},
      {"relay"},
      {"relay", "relayLinkDown"},
  };
  // Baseline: every check from the healthy facts must give no plan, otherwise a row's own check
  // could pass without its change.
  const auto healthy = DoctorAudit::healthyFacts();
  for (const auto& row : Doctor::run(healthy)) {
    EXPECT_FALSE(DoctorClassifier::plan(row)) << "healthy facts give a problem row: " << row.id;
  }
  ASSERT_EQ(std::size(expected), DoctorAudit::rows().size());
  for (std::size_t i = 0; i < DoctorAudit::rows().size(); ++i) {
    const auto& row = DoctorAudit::rows()[i];
    ASSERT_TRUE(row.make) << i;
    auto facts = healthy;
    row.make(facts);
    EXPECT_EQ(changedFields(healthy, facts), expected[i]) << "row " << i + 1 << " " << row.id;

    // An id ending in ">" is a template; its check is found by the text before '<', and
    // device-server is excluded from that prefix match.
    const auto prefix = row.id.ends_with(">") ? row.id.substr(0, row.id.find('<')) : row.id;
    bool found = false;
    for (const auto& check : Doctor::run(facts)) {
      const bool sameID = row.id.ends_with(">") ? check.id.starts_with(prefix) && check.id != "device-server"
                                                : check.id == row.id;
      const auto plan = sameID ? DoctorClassifier::plan(check) : std::nullopt;
      if (plan && plan->fixClass == row.fixClass) found = true;
    }
    EXPECT_TRUE(found) << "row " << i + 1 << " " << row.id << " (" << rawValue(row.fixClass) << ")";
  }
}

TEST(DoctorAudit, ReplacingKeepsTheMarkersAndWhatLiesOutside) {
  const std::string start(DoctorAudit::startMarker), end(DoctorAudit::endMarker);
  // Only the first start marker with an end after it is filled, with newlines around the Markdown;
  // the later pair and the text outside stay as they were.
  const auto replaced = DoctorAudit::replacing("intro\n" + start + end + " tail\n" + start + "\nkept\n" + end);
  ASSERT_TRUE(replaced);
  EXPECT_EQ(*replaced, "intro\n" + start + "\n" + DoctorAudit::markdown() + "\n" + end + " tail\n" + start + "\nkept\n" + end);
  // Replacing again gives the same text, so the step can be repeated safely.
  EXPECT_EQ(DoctorAudit::replacing(*replaced), replaced);

  // No start marker, no end marker, or an end marker only before the start gives nullopt.
  const std::string none[] = {"nothing here", start + " only", end + " only", end + start + end};
  for (const auto& text : none) EXPECT_EQ(DoctorAudit::replacing(text), std::nullopt) << text;
}

}  // namespace
}  // namespace Kestrel::DoctorAuditTests
