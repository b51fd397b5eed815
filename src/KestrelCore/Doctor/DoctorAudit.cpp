/*
 * Builds a fixed catalogue of audit rows and renders it, with two smaller lists, as Markdown
 * tables that can be spliced between two markers in a larger document. Each row pairs its
 * descriptive texts and fix class with a lambda that edits a DoctorFacts in place, setting only
 * the fields that its condition needs. healthyFacts supplies a baseline snapshot for those edits.
 * rows, housekeeping and permissionRows each build their vector once, on first call, and markdown
 * and replacing read them in order. count and the header line depend on rows() being fully built
 * before they run.
 */
#include "KestrelCore/Doctor/DoctorAudit.hpp"

#include <algorithm>

namespace Kestrel::DoctorAudit {

namespace {

using C = DoctorFixClass;
using Make = std::function<void(DoctorFacts&)>;

// Takes fixClass second, but DoctorAuditRow holds it fourth, so this helper reorders the
// arguments. The note defaults to empty when a row has nothing to add.
DoctorAuditRow auditRow(std::string id, C fixClass, std::string condition, std::string detects, std::string what,
                        Make make, std::optional<std::string> note = std::nullopt) {
  // The aggregate order is id, condition, detects, fixClass, what, make, note; swapping two string
  // fields here would silently mislabel every table column.
  return DoctorAuditRow{std::move(id), std::move(condition), std::move(detects), fixClass, std::move(what),
                        std::move(make), std::move(note)};
}

// The push order is the order of the Markdown table. Ids are not unique: device-server, agents and
// index each appear three times and mcp-bridge twice, so nothing should look rows up by id alone.
// There are 25 rows: 8 automatic, 6 one-click and 11 explain.
std::vector<DoctorAuditRow> makeAuditRows() {
  // One shared text used by both the accessibility row and the screen row.
  const std::string allowAnimation = "Opens System Settings with an animation of the switch.";
  std::vector<DoctorAuditRow> rows;
  rows.push_back(auditRow("device-server", C::automatic, "The phone server isn't running",
                          "Nothing is listening on port 47822.",
                          "Restarts the phone server. If another app holds the port it fails twice, then Doctor shows "
                          "Restart and says to look for that app.",
                          [](DoctorFacts& f) { f.deviceServerListening = false; }));
  rows.push_back(auditRow("device-server", C::automatic, "The phone server is up but not yet visible",
                          "Listening, but Bonjour hasn't registered it.",
                          "Waits 12 s (a registration usually lands in a second or two), then registers again.",
                          [](DoctorFacts& f) { f.bonjourAdvertising = false; }));
  // This row differs from the one above only by localNetworkBlocked, so the lambda must set both
  // fields for the two rows to stay distinct.
  rows.push_back(auditRow("device-server", C::explain, "macOS is holding Bonjour back",
                          "Listening, and the Local Network prompt is unanswered or declined.",
                          "Explains where to switch QUIBO on in System Settings. Registers again every 10 minutes, so it "
                          "works without a click once the switch is on.",
                          [](DoctorFacts& f) {
                            f.bonjourAdvertising = false;
                            f.localNetworkBlocked = true;
                          },
                          "retry only"));
  rows.push_back(auditRow("devices", C::explain, "No phone connected yet", "No device has said hello.",
                          "Says to run the Debug build, on the same Wi-Fi or with a cable.",
                          [](DoctorFacts& f) { f.connectedDevices.clear(); }));
  // Replaces the device list with a single phone whose helper version is 9.0.0. healthyFacts
  // expects 0.1.0, so the two major versions differ.
  rows.push_back(auditRow("device-<name>", C::oneClick, "A phone's helper is out of date",
                          "The helper's major version differs from this Mac's.",
                          "Set Up opens the review of the change to the project (the person sees the diff before "
                          "anything is written).",
                          [](DoctorFacts& f) { f.connectedDevices = {{"iPhone 17 Pro", "ios", "9.0.0", 2}}; }));
  rows.push_back(auditRow("mcp", C::automatic, "The agent server isn't running",
                          "Nothing is listening on 127.0.0.1:47821.", "Restarts the agent server.",
                          [](DoctorFacts& f) { f.mcpServerListening = false; }));
  rows.push_back(auditRow("mcp-bridge", C::automatic, "The helper agents run is missing or can't run",
                          "~/.quibo/bin/quibo-mcp is gone or not executable.",
                          "Copies the bundled helper back. It is QUIBO's own file.",
                          [](DoctorFacts& f) { f.bridge = BridgeState::missing; }));
  rows.push_back(auditRow("mcp-bridge", C::explain, "The helper is gone and this copy has no spare",
                          "The bundled helper is missing from the app.", "Says to download QUIBO again.",
                          [](DoctorFacts& f) { f.bridge = BridgeState::unavailable; }));
  // Clears the configured list as well as the detected one, so no configured agent is left without
  // an installed one.
  rows.push_back(auditRow("agents", C::explain, "No AI coding agent found", "None of the supported agents is installed.",
                          "Says tickets go to the clipboard until one is installed.", [](DoctorFacts& f) {
                            f.agentsDetected.clear();
                            f.agentsConfigured.clear();
                          }));
  // The restorable list is what separates this row from the next one, which only clears the
  // configured list.
  rows.push_back(auditRow("agents", C::automatic, "An agent lost QUIBO's entry",
                          "An agent the person connected before no longer has QUIBO in its settings (an update can do "
                          "that).",
                          "Puts QUIBO's one entry back, once. The one repair that writes outside QUIBO's own files, so "
                          "it is limited to a choice the person already made; if it goes missing again within a week "
                          "that is taken as their choice and it stays off.",
                          [](DoctorFacts& f) {
                            f.agentsConfigured.clear();
                            f.agentsRestorable = {"claudeCode"};
                          },
                          "restores a past choice"));
  rows.push_back(auditRow("agents", C::oneClick, "An agent was never connected",
                          "An installed agent has no QUIBO entry and the person never connected it.",
                          "Connect adds QUIBO's entry to its settings, after the person clicks.",
                          [](DoctorFacts& f) { f.agentsConfigured.clear(); }));
  rows.push_back(auditRow("accessibility", C::explain, "Auto-paste is off", "Accessibility access isn't granted.",
                          allowAnimation, [](DoctorFacts& f) { f.accessibilityGranted = false; }));
  rows.push_back(auditRow("screen", C::explain, "Quick mode can't see the screen", "Screen Recording isn't granted.",
                          allowAnimation, [](DoctorFacts& f) { f.screenRecordingGranted = false; }));
  rows.push_back(auditRow("voice", C::explain, "Voice notes on this Mac are off",
                          "Microphone or Speech Recognition isn't granted.", "Asks for them, or opens System Settings.",
                          [](DoctorFacts& f) { f.microphoneGranted = false; }));
  rows.push_back(auditRow("camera", C::explain, "USB clips fall back to the app's frames",
                          "A phone is plugged in and Camera access isn't granted.",
                          "Explains why macOS files this under Camera, then asks.",
                          [](DoctorFacts& f) { f.cameraGranted = false; }));
  // healthyFacts lists no adb device, so the lambda adds one. adbReverseActive is already false
  // there and is set again so this row does not depend on the baseline.
  rows.push_back(auditRow("adb", C::automatic, "An Android device isn't linked",
                          "adb sees a device and `adb reverse` for port 47822 is gone.",
                          "Runs `adb reverse` again (the adb poll already links a new device within 3 s).",
                          [](DoctorFacts& f) {
                            f.adbDevices = {"Pixel 7"};
                            f.adbReverseActive = false;
                          }));
  rows.push_back(auditRow("adb-auth-<device>", C::explain, "An Android device is waiting for USB debugging approval",
                          "adb lists the device as unauthorized.", "Says to tap Allow on the phone, with an animation.",
                          [](DoctorFacts& f) { f.adbUnauthorized = {"Pixel 7"}; }));
  rows.push_back(auditRow("index", C::automatic, "The project isn't indexed", "The index holds no files.",
                          "Builds the index again. A folder with nothing indexable fails twice and Doctor then shows "
                          "Re-index.",
                          [](DoctorFacts& f) { f.projectIndexedFiles = 0; }));
  // With no project root, the exact-mode state is reset too, rather than left claiming an install
  // in a project that is not set.
  rows.push_back(auditRow("index", C::oneClick, "No project chosen", "No project folder is set.",
                          "Choose Folder opens a picker (the person picks).", [](DoctorFacts& f) {
                            f.projectRoot.reset();
                            f.projectIndexedFiles = 0;
                            f.exactModeInstalled.reset();
                          }));
  rows.push_back(auditRow("index", C::oneClick, "The project folder is gone", "The chosen folder isn't on disk any more.",
                          "Choose Folder opens a picker.", [](DoctorFacts& f) { f.projectRootExists = false; }));
  rows.push_back(auditRow("exact", C::oneClick, "QUIBO isn't in the iOS project",
                          "The installer finds no helper in the Xcode project.",
                          "Set Up opens the review: the diff of the Debug-only change, then Add.",
                          [](DoctorFacts& f) { f.exactModeInstalled = false; }));
  rows.push_back(auditRow("rn", C::oneClick, "The React Native helper isn't installed",
                          "package.json doesn't list quibo-react-native.",
                          "Set Up opens the review of the dev-only package and the one line in the entry file.",
                          [](DoctorFacts& f) { f.reactNativeHelperInstalled = false; }));
  rows.push_back(auditRow("local-network", C::explain, "The app hasn't reached this Mac",
                          "The app was run, 60 s passed, nothing connected.",
                          "Says where to switch Local Network on in the iPhone's Settings, with an animation.",
                          [](DoctorFacts& f) { f.phoneLooksBlocked = true; }));
  rows.push_back(auditRow("relay-cap", C::explain, "The relay's daily limit is reached", "The relay closed with 4429.",
                          "Says it resets at midnight UTC and that Wi-Fi and USB still work.",
                          [](DoctorFacts& f) { f.relay = DoctorFacts::RelayFact{true, false, ""}; }));
  // The lambda both replaces the relay fact and marks the link as down; the row's condition needs
  // both.
  rows.push_back(auditRow("relay-link", C::automatic, "The relay isn't connected",
                          "A phone is remembered, the relay is on, and this Mac holds no connection and has none on its "
                          "way.",
                          "Connects to the relay again.", [](DoctorFacts& f) {
                            f.relay = DoctorFacts::RelayFact{false, false, ""};
                            f.relayLinkDown = true;
                          }));
  return rows;
}

// Compares the raw string rather than the enum value. Anything other than automatic or one_click,
// explain included, gets "(c)".
std::string_view classLabel(DoctorFixClass fixClass) {
  const auto raw = rawValue(fixClass);
  if (raw == "automatic") return "(a)";
  if (raw == "one_click") return "(b)";
  return "(c)";
}

// Renders each cell as "| cell |" joined together. For example, {"a", "b"} becomes "| a | b |".
std::string auditTableRow(std::initializer_list<std::string_view> cells) {
  std::string row = "|";
  for (const auto cell : cells) {
    row += ' ';
    row += cell;
    row += " |";
  }
  return row;
}

}  // namespace

// The function-local static is built once, in a thread-safe way, and the returned reference stays
// valid for the rest of the program.
const std::vector<DoctorAuditRow>& rows() {
  static const std::vector<DoctorAuditRow> all = makeAuditRows();
  return all;
}

// These repairs have no audit row of their own. markdown lists them in a separate table and counts
// them in the header.
const std::vector<Housekeeping>& housekeeping() {
  static const std::vector<Housekeeping> all = {
      {DoctorRepair::reindexProject,
       "Rebuilds the project index when a file it read has changed or gone (at most every few minutes). Not shown "
       "anywhere but the log."},
      {DoctorRepair::cleanRecordings,
       "Deletes recording folders left by a QUIBO that is no longer running. (Locks: QUIBO keeps none.)"},
  };
  return all;
}

const std::vector<PermissionRow>& permissionRows() {
  static const std::vector<PermissionRow> all = {
      {"Screen Recording", "Allow opens System Settings; macOS then restarts QUIBO once."},
      {"Auto-paste (Accessibility)", "Allow opens System Settings."},
      {"Voice (Microphone and Speech)", "Allow asks for both."},
      {"USB iPhone clips (Camera)", "Allow explains and asks."},
      {"Find your phone (Local Network)", "Allow starts the check; if it was declined, System Settings."},
  };
  return all;
}

// The baseline has the servers up, every permission granted, one device and one agent in
// agreement, and a project with 120 indexed files. Fields not set here keep their DoctorFacts
// defaults.
DoctorFacts healthyFacts() {
  DoctorFacts facts;
  facts.appVersion = "0.1.0";
  facts.macOS = "26";
  facts.deviceServerListening = true;
  facts.bonjourAdvertising = true;
  facts.mcpServerListening = true;
  // The device's helper version matches both appVersion and expectedSDKVersion at 0.1.0, so the
  // version row is not triggered.
  facts.connectedDevices = {{"iPhone 17 Pro", "ios", "0.1.0", 2}};
  facts.agentsDetected = {"claudeCode"};
  facts.agentsConfigured = {"claudeCode"};
  facts.accessibilityGranted = true;
  facts.screenRecordingGranted = true;
  facts.microphoneGranted = true;
  facts.speechGranted = true;
  facts.adbAvailable = true;
  facts.adbReverseActive = false;
  facts.projectRoot = "/Users/sam/Developer/SampleApp";
  facts.projectIndexedFiles = 120;
  facts.exactModeInstalled = true;
  facts.expectedSDKVersion = "0.1.0";
  facts.localNetworkBlocked = false;
  facts.bridge = BridgeState::ok;
  facts.projectRootExists = true;
  return facts;
}

// Scans every row on each call; markdown calls it three times.
std::size_t count(DoctorFixClass fixClass) {
  const auto& all = rows();
  return static_cast<std::size_t>(
      std::count_if(all.begin(), all.end(), [fixClass](const DoctorAuditRow& row) { return row.fixClass == fixClass; }));
}

std::string markdown() {
  const auto number = [](std::size_t n) { return std::to_string(n); };
  std::vector<std::string> lines;
  // With the current lists the header reads "25 checks: 8 heal themselves (a), 6 take one click
  // (b), 11 are only explained (c).", followed by 2 housekeeping repairs and 5 permission rows.
  // The phrase "four of the checks" is fixed text and is not computed.
  lines.push_back("**" + number(rows().size()) + " checks: " + number(count(C::automatic)) +
                  " heal themselves (a), " + number(count(C::oneClick)) + " take one click (b), " +
                  number(count(C::explain)) + " are only explained (c).** Plus " + number(housekeeping().size()) +
                  " housekeeping repairs and " + number(permissionRows().size()) +
                  " Mac permission rows (all (c), the same permissions as four of the checks).");
  lines.insert(lines.end(), {"", "| Check | When | What QUIBO detects | Class | What QUIBO does |", "|---|---|---|---|---|"});
  for (const auto& row : rows()) {
    lines.push_back(auditTableRow({"`" + row.id + "`", row.condition, row.detects, classLabel(row.fixClass), row.what}));
  }
  lines.insert(lines.end(), {"", "**Housekeeping (a, quiet)**", "", "| Repair | What it does |", "|---|---|"});
  for (const auto& row : housekeeping()) {
    lines.push_back(auditTableRow({"`" + std::string(rawValue(row.repair)) + "`", row.what}));
  }
  lines.insert(lines.end(), {"", "**Mac permission rows (c)**", "", "| Row | What Allow does |", "|---|---|"});
  for (const auto& row : permissionRows()) lines.push_back(auditTableRow({row.name, row.what}));
  std::string out;
  // Joins the lines with '\n' between them, so the result has no trailing newline. replacing adds
  // the newlines around it.
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) out += '\n';
    out += lines[i];
  }
  return out;
}

// Uses the first start marker and the first end marker found. It keeps everything up to the end of
// the start marker, then a newline, the tables, another newline, and everything from the end
// marker onward, marker included. For example, "A<s>old<e>B" becomes "A<s>\n…\n<e>B". Running it
// again on its own output gives the same text, as long as the tables contain neither marker.
std::optional<std::string> replacing(std::string_view document) {
  const auto start = document.find(startMarker);
  const auto end = document.find(endMarker);
  if (start == std::string_view::npos || end == std::string_view::npos) return std::nullopt;
  const auto startEnds = start + startMarker.size();
  // Rejects an end marker that comes before the start marker or overlaps it.
  if (end < startEnds) return std::nullopt;
  std::string out(document.substr(0, startEnds));
  out += '\n';
  out += markdown();
  out += '\n';
  out += document.substr(end);
  return out;
}

}  // namespace Kestrel::DoctorAudit
