/*
 * Tests Doctor::run, which turns DoctorFacts into an ordered list of diagnostic rows, each with
 * id, title, status, detail, optional fix and optional action. It also tests Doctor::report, which
 * renders rows and facts as text. healthy() is a baseline where every row is ok. areaOf groups row
 * ids so that a case compares every row of one area and nothing else. An empty expected list
 * therefore asserts that the area produced no rows. Further tests pin version matching, agent
 * ordering and the report layout.
 */
#include <gtest/gtest.h>

#include <functional>

#include "KestrelCore/Doctor/Doctor.hpp"
#include "TestSupport/JSONTesting.hpp"

namespace Kestrel::DoctorTests {
namespace {

using S = DiagnosticCheck::Status;
using Text = std::optional<std::string>;

// Arguments follow DiagnosticCheck's field order; fix and action are absent unless given.
DiagnosticCheck row(std::string id, std::string title, S status, std::string detail, Text fix = std::nullopt,
                    Text action = std::nullopt) {
  return DiagnosticCheck{std::move(id), std::move(title), status, std::move(detail), std::move(fix), std::move(action)};
}

// Every area healthy and every optional row off.
DoctorFacts healthy() {
  DoctorFacts facts;
  facts.appVersion = "2.3.1";
  facts.macOS = "15.2";
  facts.deviceServerListening = facts.bonjourAdvertising = facts.mcpServerListening = true;
  // Positional fields are name, kind, helper version and seconds since last seen. Helper 1.4.2
  // agrees with the expected 1.9.0 because only the first piece, 1, is compared.
  facts.connectedDevices = {{"iPhone 17 Pro", "ios", "1.4.2", 3}};
  facts.expectedSDKVersion = "1.9.0";
  facts.agentsDetected = {"codex"};
  facts.agentsConfigured = {"codex"};
  facts.accessibilityGranted = facts.screenRecordingGranted = true;
  facts.adbAvailable = facts.adbReverseActive = true;
  facts.adbDevices = {"Pixel 8"};
  facts.projectRoot = "/Users/me/Shop";
  facts.projectRootExists = true;
  facts.projectIndexedFiles = 120;
  return facts;
}

// The area a row belongs to, so that a case compares all the rows of one.
std::string areaOf(const std::string& id) {
  // device-server must be tested before the "device-" prefix, or it would be grouped with the
  // phone rows.
  if (id == "device-server") return id;
  if (id == "devices" || id.starts_with("device-")) return "phones";
  if (id.starts_with("adb-auth-")) return "adb-auth";
  if (id == "index" || id == "exact" || id == "rn") return "project";
  // relay, relay-cap and relay-link all fall into one area, so a case sees whichever of them run
  // produced.
  if (id.starts_with("relay")) return "relay";
  // Any other id is an area of its own.
  return id;
}

// Rows keep the order run returned them in, so the comparison also checks row order.
std::vector<DiagnosticCheck> rowsOf(const std::vector<DiagnosticCheck>& rows, const std::string& area) {
  std::vector<DiagnosticCheck> found;
  for (const DiagnosticCheck& r : rows) {
    if (areaOf(r.id) == area) found.push_back(r);
  }
  return found;
}

std::vector<std::string> idsOf(const std::vector<DiagnosticCheck>& rows) {
  std::vector<std::string> ids;
  for (const DiagnosticCheck& r : rows) ids.push_back(r.id);
  return ids;
}

// With every fact false and the bridge ok, run gives eight rows that always appear. The server row
// is failing and the adb row, at index 6, is skipped. Other rows appear only with certain facts: a
// bridge that is not ok adds mcp-bridge right after mcp.
TEST(Doctor, AllFalseFactsGiveTheAlwaysRowsInOrder) {
  DoctorFacts facts;
  facts.bridge = BridgeState::ok;
  const std::vector<DiagnosticCheck> rows = Doctor::run(facts);
  EXPECT_EQ(idsOf(rows), (std::vector<std::string>{"device-server", "devices", "mcp", "agents", "accessibility",
                                                   "screen", "adb", "index"}));
  EXPECT_EQ(rows[0].status, S::failing);
  EXPECT_EQ(rows[6].status, S::skipped);
  EXPECT_EQ(rows[7].title, "No project chosen");
  facts.bridge = BridgeState::missing;
  EXPECT_EQ(idsOf(Doctor::run(facts)), (std::vector<std::string>{"device-server", "devices", "mcp", "mcp-bridge",
                                                                 "agents", "accessibility", "screen", "adb", "index"}));

  // Every row of the healthy facts is fine.
  for (const DiagnosticCheck& r : Doctor::run(healthy())) EXPECT_EQ(r.status, S::ok) << r.id;
}

TEST(Doctor, EachBranchGivesItsRows) {
  // Shared start of the detail for the missing and not-executable bridge rows; only the ending
  // differs.
  const std::string bridgeOpening =
      "The small helper that agents like Codex and Claude run (~/.quibo/bin/quibo-mcp) is ";
  // Camera, voice and the helper rows read optional facts. healthy() leaves these unset, and an
  // unset fact gives no row at all. Only an explicit true or false produces one, as the camera,
  // microphone and helper cases show.
  const struct {
    const char* name;
    std::function<void(DoctorFacts&)> change;
    std::string area;
    std::vector<DiagnosticCheck> expected;
  } cases[] = {
      // Device server.
      {"server down",
       [](DoctorFacts& f) { f.deviceServerListening = false; },
       "device-server",
       {row("device-server", "Phones can't find this Mac", S::failing, "The device server isn't running.",
            "Restart the device server. If it keeps failing, another app may be using port 47822.",
            "restart:device-server")}},
      {"server advertised",
       [](DoctorFacts&) {},
       "device-server",
       {row("device-server", "Ready for your phone", S::ok, "Listening on port 47822 and visible on your network.")}},
      {"network blocked",
       [](DoctorFacts& f) {
         // Not advertised with the network blocked is failing, with a settings action. Not
         // advertised alone is only a warning with no fix, read as still joining.
         f.bonjourAdvertising = false;
         f.localNetworkBlocked = true;
       },
       "device-server",
       {row("device-server", "Phones can't find this Mac yet", S::failing,
            "macOS hasn't let QUIBO appear on your network. It asks once, and until you answer, phones on Wi-Fi or "
            "USB can't see this Mac. The Simulator and Android over adb don't need it.",
            "Click Allow when macOS asks to find devices on your local network, or switch QUIBO on in System "
            "Settings › Privacy & Security › Local Network.",
            "open-settings:local-network")}},
      {"joining the network",
       [](DoctorFacts& f) { f.bonjourAdvertising = false; },
       "device-server",
       {row("device-server", "Getting ready for your phone", S::warning,
            "The server just started and is joining your network. This takes a few seconds.")}},
      // Phones.
      {"phone up to date",
       [](DoctorFacts&) {},
       "phones",
       {row("device-iPhone 17 Pro", "iPhone 17 Pro connected", S::ok, "ios helper 1.4.2, last seen 3 s ago.")}},
      {"phones, one out of date",
       [](DoctorFacts& f) {
         // Each connected device gets its own row, with id "device-" plus its name. Here 2.0.0
         // against 1.9.0 differs in its first piece, so this device warns with update:helper while
         // the other stays ok. With no devices, a single "devices" row replaces them.
         f.connectedDevices.push_back({"Pixel", "android", "2.0.0", 70});
       },
       "phones",
       {row("device-iPhone 17 Pro", "iPhone 17 Pro connected", S::ok, "ios helper 1.4.2, last seen 3 s ago."),
        row("device-Pixel", "Pixel: helper is out of date", S::warning, "Helper 2.0.0, this Mac expects 1.9.0.",
            "Update the helper from this Mac (Doctor › Update helper), then rebuild the app.", "update:helper")}},
      {"no phone",
       [](DoctorFacts& f) { f.connectedDevices.clear(); },
       "phones",
       {row("devices", "No phone connected yet", S::warning,
            "Run your app's Debug build on your iPhone, Simulator or Android device.",
            "On iPhone, allow \"find devices on your local network\" when asked. If you tapped Don't Allow, turn it "
            "on in Settings › Privacy & Security › Local Network › your app. Same Wi-Fi as this Mac, or plug in with "
            "USB.")}},
      // Agent server and the executable agents start.
      {"agent server down",
       [](DoctorFacts& f) { f.mcpServerListening = false; },
       "mcp",
       {row("mcp", "Agents can't pull ticket details", S::failing,
            "The local MCP server on 127.0.0.1:47821 isn't running.", "Restart it.", "restart:mcp")}},
      {"agent server up", [](DoctorFacts&) {}, "mcp", {}},
      {"bridge ok", [](DoctorFacts&) {}, "mcp-bridge", {}},
      {"bridge missing",
       [](DoctorFacts& f) { f.bridge = BridgeState::missing; },
       "mcp-bridge",
       {row("mcp-bridge", "Some agents can't start QUIBO", S::warning, bridgeOpening + "missing.",
            "Repair it. This only rewrites QUIBO's own file.", "run:bridge")}},
      {"bridge not executable",
       [](DoctorFacts& f) { f.bridge = BridgeState::notExecutable; },
       "mcp-bridge",
       {row("mcp-bridge", "Some agents can't start QUIBO", S::warning, bridgeOpening + "not allowed to run.",
            "Repair it. This only rewrites QUIBO's own file.", "run:bridge")}},
      {"bridge unavailable",
       [](DoctorFacts& f) { f.bridge = BridgeState::unavailable; },
       "mcp-bridge",
       {row("mcp-bridge", "Some agents can't start QUIBO", S::warning,
            "The helper agents run is missing, and this copy of QUIBO has no spare to put back.",
            "Download QUIBO again from https://quibo.dev/download and replace this copy.")}},
      // Agents.
      {"no agent",
       [](DoctorFacts& f) { f.agentsDetected.clear(); },
       "agents",
       {row("agents", "No AI coding agent found", S::warning,
            "Tickets will be copied to your clipboard so you can paste them anywhere.",
            "Install Claude Code, Codex, Cursor or another agent, then click Connect.")}},
      {"all connected, in stored order with duplicates",
       [](DoctorFacts& f) {
         // All detected agents are configured, so the row is ok. Its detail lists the configured
         // entries in stored order as display names, keeping the duplicate and dropping the
         // unknown id.
         f.agentsDetected = {"zed", "codex", "mystery"};
         f.agentsConfigured = {"zed", "mystery", "codex", "zed"};
       },
       "agents",
       {row("agents", "Agents connected", S::ok, "Zed, Codex, Zed")}},
      {"lost and restorable",
       [](DoctorFacts& f) {
         // Agents that are detected but not configured, and all restorable, give the restore row
         // listing the restorable ones. The duplicate detected entry adds nothing.
         f.agentsDetected = {"zed", "cursor", "zed", "codex"};
         f.agentsRestorable = {"cursor", "zed"};
       },
       "agents",
       {row("agents", "Some agents lost their connection", S::warning,
            "Cursor, Zed had QUIBO connected before. An update can remove it.",
            "Reconnect them. Nothing else in their settings changes.", "restore:agents")}},
      {"never connected, unknown names drop out",
       [](DoctorFacts& f) {
         // None are restorable, so the row offers connect. The configured agent is left out, and
         // the capitalised unknown id is dropped rather than matched without regard to case.
         f.agentsDetected = {"windsurf", "codex", "Mystery"};
       },
       "agents",
       {row("agents", "Some agents aren't connected", S::warning, "Windsurf can't pull logs and frames yet.",
            "Click Connect to add the server to their settings. Nothing else in those settings changes.",
            "connect:agents")}},
      // Permissions.
      {"accessibility granted",
       [](DoctorFacts&) {},
       "accessibility",
       {row("accessibility", "Auto-paste allowed", S::ok, "Tickets can be pasted straight into your conversation.")}},
      {"accessibility missing",
       [](DoctorFacts& f) { f.accessibilityGranted = false; },
       "accessibility",
       {row("accessibility", "Auto-paste needs Accessibility access", S::warning,
            "Without it, tickets are copied and you paste them yourself.",
            "Open System Settings › Privacy & Security › Accessibility and turn on this app.",
            "open-settings:accessibility")}},
      {"screen granted",
       [](DoctorFacts&) {},
       "screen",
       {row("screen", "Quick mode can see your screen", S::ok,
            "Draw over the Simulator, iPhone Mirroring or the Android Emulator.")}},
      {"screen missing",
       [](DoctorFacts& f) { f.screenRecordingGranted = false; },
       "screen",
       {row("screen", "Quick mode needs Screen Recording access", S::warning,
            "Needed only to circle things on this Mac's screen.",
            "Open System Settings › Privacy & Security › Screen & System Audio Recording and turn on this app.",
            "open-settings:screen-recording")}},
      {"microphone refused",
       [](DoctorFacts& f) { f.microphoneGranted = false; },
       "voice",
       {row("voice", "Voice notes on this Mac are off", S::warning, "Quick mode can't hear you; typing still works.",
            "Allow Microphone and Speech Recognition for this app in System Settings › Privacy & Security.",
            "open-settings:microphone")}},
      {"speech refused, microphone granted",
       [](DoctorFacts& f) {
         // Either permission set to false turns voice off. With the microphone unset and speech
         // granted, no voice row appears.
         f.microphoneGranted = true;
         f.speechGranted = false;
       },
       "voice",
       {row("voice", "Voice notes on this Mac are off", S::warning, "Quick mode can't hear you; typing still works.",
            "Allow Microphone and Speech Recognition for this app in System Settings › Privacy & Security.",
            "open-settings:microphone")}},
      {"microphone unreported, speech granted", [](DoctorFacts& f) { f.speechGranted = true; }, "voice", {}},
      // Android.
      {"no adb",
       [](DoctorFacts& f) { f.adbAvailable = false; },
       "adb",
       {row("adb", "Android tools not found", S::skipped,
            "Only needed for Android. Install Android Studio's platform-tools to circle Android apps.")}},
      {"adb without devices", [](DoctorFacts& f) { f.adbDevices.clear(); }, "adb", {}},
      {"adb linked",
       [](DoctorFacts& f) { f.adbDevices.push_back("Galaxy"); },
       "adb",
       {row("adb", "Android linked", S::ok, "Pixel 8, Galaxy")}},
      {"adb not linked",
       [](DoctorFacts& f) { f.adbReverseActive = false; },
       "adb",
       {row("adb", "Android device found but not linked", S::warning, "Pixel 8",
            "Link it (runs adb reverse for port 47822).", "run:adb-reverse")}},
      {"waiting for USB debugging, even without adb",
       [](DoctorFacts& f) {
         // Each unauthorized serial gets its own row, with id "adb-auth-" plus the serial, even
         // when adb itself is unavailable. These rows have no action.
         f.adbAvailable = false;
         f.adbUnauthorized = {"R5CT", "Pixel 6"};
       },
       "adb-auth",
       {row("adb-auth-R5CT", "R5CT is waiting for you", S::warning,
            "Android asked whether to allow USB debugging from this Mac.",
            "Tap Allow on your phone. Tick \"Always allow from this computer\" so it doesn't ask again."),
        row("adb-auth-Pixel 6", "Pixel 6 is waiting for you", S::warning,
            "Android asked whether to allow USB debugging from this Mac.",
            "Tap Allow on your phone. Tick \"Always allow from this computer\" so it doesn't ask again.")}},
      // Project.
      {"no project, helper not installed",
       [](DoctorFacts& f) {
         // Without a project root there is one choose row, and the helper rows are omitted even
         // though both helpers are false.
         f.projectRoot.reset();
         f.exactModeInstalled = f.reactNativeHelperInstalled = false;
       },
       "project",
       {row("index", "No project chosen", S::warning, "QUIBO matches circles to code in your project.",
            "Choose your app's folder.", "choose:project")}},
      {"folder gone",
       [](DoctorFacts& f) {
         // The detail names the folder by its last path piece. The exact helper row is omitted
         // because the folder is missing.
         f.projectRootExists = false;
         f.exactModeInstalled = false;
       },
       "project",
       {row("index", "Project folder not found", S::warning,
            "Shop isn't where QUIBO last saw it. It may have been moved or deleted.", "Choose the folder again.",
            "choose:project")}},
      {"indexed, trailing slash",
       [](DoctorFacts& f) { f.projectRoot = "/Users/me/Shop/"; },
       "project",
       {row("index", "Project indexed", S::ok, "Shop: 120 files.")}},
      {"not indexed, helpers missing",
       [](DoctorFacts& f) {
         // Zero indexed files asks for a reindex. Both helpers set to false add their install rows
         // after the index row. The trailing-slash case above shows the last non-empty path piece
         // names the folder.
         f.projectIndexedFiles = 0;
         f.exactModeInstalled = f.reactNativeHelperInstalled = false;
       },
       "project",
       {row("index", "Project not indexed", S::warning, "Shop", "Re-index the project.", "run:reindex"),
        row("exact", "QUIBO isn't in Shop yet", S::warning,
            "Circling on your Mac still works. In your app, a circle on your phone points to the exact file and "
            "line.",
            "Add it to your app (a Debug-only helper in the Xcode project, no code changes).", "install:exact-ios"),
        row("rn", "React Native helper not installed in Shop", S::warning,
            "Needed to circle bugs on your phone with the exact file and line.",
            "Install it (adds the dev-only package and one line in your entry file).", "install:exact-rn")}},
      {"helpers installed, indexing and stale",
       [](DoctorFacts& f) {
         // Indexing and stale flags leave an indexed project ok. An installed exact helper gives
         // an ok row, while an installed React Native helper gives no row.
         f.exactModeInstalled = f.reactNativeHelperInstalled = f.projectIndexing = f.indexStale = true;
       },
       "project",
       {row("index", "Project indexed", S::ok, "Shop: 120 files."),
        row("exact", "QUIBO is in Shop", S::ok, "Debug builds only. Release builds don't include it.")}},
      // Camera and the phone's own permission.
      {"camera granted",
       [](DoctorFacts& f) { f.cameraGranted = true; },
       "camera",
       {row("camera", "Full-quality USB clips are on", S::ok,
            "Clips from your plugged-in iPhone are recorded by this Mac at full frame rate.")}},
      {"camera refused",
       [](DoctorFacts& f) { f.cameraGranted = false; },
       "camera",
       {row("camera", "Full-quality clips over USB are off", S::warning,
            "Clips come from your app instead: about 12 fps, no keyboard or system alerts. QUIBO never uses your "
            "Mac's camera.",
            "QUIBO records your plugged-in iPhone's screen for clips. macOS calls this Camera access.",
            "explain:camera")}},
      {"phone looks blocked",
       [](DoctorFacts& f) { f.phoneLooksBlocked = true; },
       "local-network",
       {row("local-network", "Your app hasn't reached this Mac yet", S::warning,
            "If Don't Allow was tapped when iOS asked about the local network, the app can't find this Mac.",
            "On your iPhone: Settings › Privacy & Security › Local Network › your app. Turn it on, then reopen the "
            "app. A USB cable works too.")}},
      // Relay.
      {"relay cap beats a down link",
       [](DoctorFacts& f) {
         // Positional fields are cap reached, connected and status text. A reached cap wins over a
         // down link and offers no action.
         f.relay = DoctorFacts::RelayFact{true, false, "x"};
         f.relayLinkDown = true;
       },
       "relay",
       {row("relay-cap", "Relay limit reached for today", S::warning,
            "Your phone and Mac moved 200 MB through the relay today. It resets at midnight UTC.",
            "Use the same Wi-Fi or a USB cable until then. Tickets wait safely on your phone.")}},
      {"relay link down",
       [](DoctorFacts& f) {
         // relayLinkDown decides over the connected flag: the link row with restart:relay appears
         // even though connected is true.
         f.relay = DoctorFacts::RelayFact{false, true, "x"};
         f.relayLinkDown = true;
       },
       "relay",
       {row("relay-link", "The relay isn't connected", S::warning,
            "This Mac isn't holding a connection to the relay, so a phone away from this Wi-Fi can't reach it.",
            "Reconnect it.", "restart:relay")}},
      {"relay connected",
       [](DoctorFacts& f) {
         // Connected and not down gives an ok row whose detail is the status text.
         f.relay = DoctorFacts::RelayFact{false, true, "Up since 9:00"};
       },
       "relay",
       {row("relay", "Relay connected", S::ok, "Up since 9:00")}},
      {"relay ready",
       [](DoctorFacts& f) {
         // Neither connected nor down is still ok. The following case shows that without any relay
         // fact, a down link gives no relay row.
         f.relay = DoctorFacts::RelayFact{false, false, ""};
       },
       "relay",
       {row("relay", "Relay ready", S::ok, "")}},
      {"no relay fact", [](DoctorFacts& f) { f.relayLinkDown = true; }, "relay", {}},
  };
  // Each case starts from a fresh baseline and compares only its own area, so rows of other areas
  // never affect it.
  for (const auto& c : cases) {
    DoctorFacts facts = healthy();
    c.change(facts);
    EXPECT_EQ(rowsOf(Doctor::run(facts), c.area), c.expected) << c.name;
  }
}

// Versions agree when their first non-empty dot-separated pieces are the same text. ".7.1" and "7"
// agree. ".." and "" agree because neither has a piece. "01" and "1" differ because nothing is
// parsed as a number. Suffixes and letter case count too.
TEST(Doctor, PhoneVersionsAgreeOnTheirFirstNonEmptyPiece) {
  const struct {
    const char* phone;
    const char* expected;
    bool agree;
  } cases[] = {
      {"1.4.2", "1.9.0", true}, {"2.0.0", "1.9.0", false}, {"", "", true},     {"", "1.0", false},
      {".7.1", "7", true},      {"..", "", true},          {"01", "1", false}, {"1-beta", "1", false},
      {"7..", "7.2", true},     {"a.1", "A.1", false},
  };
  for (const auto& c : cases) {
    DoctorFacts facts = healthy();
    facts.connectedDevices[0].sdkVersion = c.phone;
    facts.expectedSDKVersion = c.expected;
    const auto phones = rowsOf(Doctor::run(facts), "phones");
    // The baseline has one device, so exactly one phone row must come back.
    ASSERT_EQ(phones.size(), 1u);
    EXPECT_EQ(phones[0].status, c.agree ? S::ok : S::warning) << c.phone << " / " << c.expected;
  }
}

// Unconnected agents are listed sorted by raw id, so claudeCode comes before codex though detected
// the other way round. With only one of them restorable the row offers connect, and with both
// restorable it offers restore.
TEST(Doctor, UnconnectedAgentsAreSortedByRawName) {
  DoctorFacts facts = healthy();
  facts.agentsDetected = {"codex", "claudeCode"};
  facts.agentsConfigured.clear();
  facts.agentsRestorable = {"claudeCode"};
  auto agents = rowsOf(Doctor::run(facts), "agents");
  ASSERT_EQ(agents.size(), 1u);
  EXPECT_EQ(agents[0].action, "connect:agents");
  EXPECT_EQ(agents[0].detail, "Claude Code, Codex can't pull logs and frames yet.");
  facts.agentsRestorable = {"codex", "claudeCode"};
  agents = rowsOf(Doctor::run(facts), "agents");
  EXPECT_EQ(agents[0].action, "restore:agents");
  EXPECT_EQ(agents[0].detail, "Claude Code, Codex had QUIBO connected before. An update can remove it.");
}

// A report opens with a header naming the app and macOS versions. Each row follows on its own
// line: a status mark (✓ ok, ! warning, ✗ failing, – skipped), the title, the detail and, when
// present, " Fix: " with the fix. Then come a blank line, "Facts:" and the pretty JSON. With no
// rows, the facts follow the header directly.
TEST(Doctor, ReportListsTheRowsThenTheFacts) {
  const DoctorFacts facts = healthy();
  const std::string header = "QUIBO diagnostics · app 2.3.1 · macOS 15.2";
  const std::string factsPart = "\n\nFacts:\n" + TestSupport::pretty(facts);
  EXPECT_EQ(Doctor::report(facts, {}), header + factsPart);
  // The pretty facts sort keys and leave the unset relay out, which the checks below also show.
  EXPECT_TRUE(factsPart.starts_with("\n\nFacts:\n{\n  \"accessibilityGranted\" : true,\n  \"adbAvailable\" : true,"))
      << factsPart;
  EXPECT_NE(factsPart.find("\"projectRoot\" : \"/Users/me/Shop\""), std::string::npos);
  EXPECT_EQ(factsPart.find("relay\""), std::string::npos);

  const std::vector<DiagnosticCheck> rows = {
      row("accessibility", "Auto-paste needs Accessibility access", S::warning,
          "Without it, tickets are copied and you paste them yourself.",
          "Open System Settings › Privacy & Security › Accessibility and turn on this app.",
          "open-settings:accessibility"),
      row("screen", "Quick mode can see your screen", S::ok,
          "Draw over the Simulator, iPhone Mirroring or the Android Emulator."),
      row("adb", "Android tools not found", S::skipped, "Only needed for Android."),
      row("mcp", "Agents can't pull ticket details", S::failing, "Line one\nline two", "Restart it.", "restart:mcp"),
  };
  // A newline inside a detail is copied as is, so a multi-line detail spans lines in the report.
  EXPECT_EQ(Doctor::report(facts, rows),
            header +
                "\n! Auto-paste needs Accessibility access: Without it, tickets are copied and you paste them "
                "yourself. Fix: Open System Settings › Privacy & Security › Accessibility and turn on this app."
                "\n✓ Quick mode can see your screen: Draw over the Simulator, iPhone Mirroring or the Android "
                "Emulator."
                "\n– Android tools not found: Only needed for Android."
                "\n✗ Agents can't pull ticket details: Line one\nline two Fix: Restart it." +
                factsPart);
}

}  // namespace
}  // namespace Kestrel::DoctorTests
