/*
 * Turns one snapshot of host facts into diagnostic rows and a plain-text report. `run` calls the
 * section builders in a fixed order: device server, phones, MCP server, bridge, agents,
 * permissions, Android, project, camera and phone network, then relay. Each builder appends zero
 * or more rows, so the order of those calls is the order of the rows. Each row has an id, title,
 * status and detail, plus an optional fix text and an optional action code. `report` renders the
 * rows one per line with a status mark and appends the facts as JSON.
 */
#include "KestrelCore/Doctor/Doctor.hpp"

#include <algorithm>
#include <optional>
#include <string_view>

#include "KestrelCore/Doctor/DoctorText.hpp"
#include "KestrelCore/Doctor/ProductAddresses.hpp"
#include "KestrelProtocol/Support/CodingError.hpp"
#include "KestrelProtocol/Support/KestrelJSON.hpp"
#include "KestrelProtocol/Support/PathText.hpp"

namespace Kestrel {
namespace {

using Status = DiagnosticCheck::Status;
using Text = std::optional<std::string>;

constexpr std::nullopt_t none = std::nullopt;

// Builds one row. fix and action default to absent, so a row built with fewer arguments carries
// neither.
DiagnosticCheck row(std::string id, std::string title, Status status, std::string detail, Text fix = none,
                    Text action = none) {
  return DiagnosticCheck{std::move(id), std::move(title), status, std::move(detail), std::move(fix), std::move(action)};
}

// The first non-empty piece between dots; none for a text of dots alone.
std::optional<std::string_view> majorVersion(std::string_view version) {
  // Skips empty pieces. For example, `..17.2` gives 17, `3` gives 3, and `...` gives none.
  while (!version.empty()) {
    const std::size_t dot = version.find('.');
    const std::string_view piece = version.substr(0, dot);
    if (!piece.empty()) return piece;
    if (dot == std::string_view::npos) break;
    version.remove_prefix(dot + 1);
  }
  return std::nullopt;
}

void deviceServerRow(const DoctorFacts& facts, std::vector<DiagnosticCheck>& rows) {
  // The advertising and local-network facts matter only while the server is listening. A server
  // that is not listening fails whatever they say.
  if (!facts.deviceServerListening) {
    rows.push_back(row("device-server", "Phones can't find this Mac", Status::failing,
                       "The device server isn't running.",
                       "Restart the device server. If it keeps failing, another app may be using port 47822.",
                       "restart:device-server"));
  } else if (facts.bonjourAdvertising) {
    rows.push_back(row("device-server", "Ready for your phone", Status::ok,
                       "Listening on port 47822 and visible on your network."));
  } else if (facts.localNetworkBlocked) {
    rows.push_back(
        row("device-server", "Phones can't find this Mac yet", Status::failing,
            "macOS hasn't let QUIBO appear on your network. It asks once, and until you answer, phones on Wi-Fi or USB "
            "can't see this Mac. The Simulator and Android over adb don't need it.",
            "Click Allow when macOS asks to find devices on your local network, or switch QUIBO on in System Settings "
            "\u203A Privacy & Security \u203A Local Network.",
            "open-settings:local-network"));
  } else {
    // A server that is listening but neither advertising nor blocked reads as still starting: a
    // warning, not a failure.
    rows.push_back(row("device-server", "Getting ready for your phone", Status::warning,
                       "The server just started and is joining your network. This takes a few seconds."));
  }
}

void phoneRows(const DoctorFacts& facts, std::vector<DiagnosticCheck>& rows) {
  // With no connected phones there is a single warning row and no per-device rows.
  if (facts.connectedDevices.empty()) {
    rows.push_back(row("devices", "No phone connected yet", Status::warning,
                       "Run your app's Debug build on your iPhone, Simulator or Android device.",
                       "On iPhone, allow \"find devices on your local network\" when asked. If you tapped Don't "
                       "Allow, turn it on in Settings \u203A Privacy & Security \u203A Local Network \u203A your app. "
                       "Same Wi-Fi as this Mac, or plug in with USB."));
    return;
  }
  // Only the major parts are compared. For example, helper 2.4.1 against expected 2.0 is ok, while
  // 1.9 against 2.0 warns. Two versions with no major part at all also compare equal.
  const auto expected = majorVersion(facts.expectedSDKVersion);
  for (const DoctorFacts::ConnectedDevice& device : facts.connectedDevices) {
    if (majorVersion(device.sdkVersion) == expected) {
      // The row id comes from the device's name, so two devices with the same name get the same
      // id.
      rows.push_back(row("device-" + device.name, device.name + " connected", Status::ok,
                         device.kind + " helper " + device.sdkVersion + ", last seen " +
                             std::to_string(device.lastSeenSecondsAgo) + " s ago."));
    } else {
      rows.push_back(row("device-" + device.name, device.name + ": helper is out of date", Status::warning,
                         "Helper " + device.sdkVersion + ", this Mac expects " + facts.expectedSDKVersion + ".",
                         "Update the helper from this Mac (Doctor \u203A Update helper), then rebuild the app.",
                         "update:helper"));
    }
  }
}

void bridgeRow(const DoctorFacts& facts, std::vector<DiagnosticCheck>& rows) {
  // The detail is this opening plus the state words and a full stop, for example ending in `is
  // missing.`
  static constexpr std::string_view opening =
      "The small helper that agents like Codex and Claude run (~/.quibo/bin/quibo-mcp) is ";
  static constexpr std::string_view repair = "Repair it. This only rewrites QUIBO's own file.";
  const std::string title = "Some agents can't start QUIBO";
  switch (facts.bridge) {
    case BridgeState::ok:
      // A healthy bridge adds no row.
      return;
    case BridgeState::missing:
      rows.push_back(row("mcp-bridge", title, Status::warning, std::string(opening) + "missing" + ".",
                         std::string(repair), "run:bridge"));
      return;
    case BridgeState::notExecutable:
      rows.push_back(row("mcp-bridge", title, Status::warning, std::string(opening) + "not allowed to run" + ".",
                         std::string(repair), "run:bridge"));
      return;
    case BridgeState::unavailable:
      // This row has no action code: with no spare copy there is nothing to repair in place, only
      // the download advice.
      rows.push_back(
          row("mcp-bridge", title, Status::warning,
              "The helper agents run is missing, and this copy of QUIBO has no spare to put back.",
              "Download QUIBO again from " + std::string(ProductAddresses::downloadSite) + " and replace this copy."));
      return;
  }
}

void agentsRow(const DoctorFacts& facts, std::vector<DiagnosticCheck>& rows) {
  if (facts.agentsDetected.empty()) {
    rows.push_back(row("agents", "No AI coding agent found", Status::warning,
                       "Tickets will be copied to your clipboard so you can paste them anywhere.",
                       "Install Claude Code, Codex, Cursor or another agent, then click Connect."));
    return;
  }
  // Collects the detected agents that are not in the configured list, compared by raw name.
  std::vector<std::string> unconnected;
  for (const std::string& raw : facts.agentsDetected) {
    if (std::find(facts.agentsConfigured.begin(), facts.agentsConfigured.end(), raw) == facts.agentsConfigured.end()) {
      unconnected.push_back(raw);
    }
  }
  // Sorting and then unique removes duplicates and fixes the order names are shown in, whatever
  // order detection gave.
  std::sort(unconnected.begin(), unconnected.end());
  unconnected.erase(std::unique(unconnected.begin(), unconnected.end()), unconnected.end());
  if (unconnected.empty()) {
    // Every detected agent is configured. The detail lists the configured agents, which may
    // include some that were not detected.
    rows.push_back(row("agents", "Agents connected", Status::ok,
                       DoctorText::joined(DoctorText::agentDisplayNames(facts.agentsConfigured))));
    return;
  }
  const std::string names = DoctorText::joined(DoctorText::agentDisplayNames(unconnected));
  // The reconnect wording is used only when every unconnected agent is restorable. A single agent
  // that is not restorable switches the whole row to the connect wording and action.
  const bool allRestorable = std::all_of(unconnected.begin(), unconnected.end(), [&](const std::string& raw) {
    return std::find(facts.agentsRestorable.begin(), facts.agentsRestorable.end(), raw) != facts.agentsRestorable.end();
  });
  if (allRestorable) {
    rows.push_back(row("agents", "Some agents lost their connection", Status::warning,
                       names + " had QUIBO connected before. An update can remove it.",
                       "Reconnect them. Nothing else in their settings changes.", "restore:agents"));
  } else {
    rows.push_back(row("agents", "Some agents aren't connected", Status::warning,
                       names + " can't pull logs and frames yet.",
                       "Click Connect to add the server to their settings. Nothing else in those settings changes.",
                       "connect:agents"));
  }
}

void permissionRows(const DoctorFacts& facts, std::vector<DiagnosticCheck>& rows) {
  // Accessibility and screen recording each always add one row, ok or warning.
  if (facts.accessibilityGranted) {
    rows.push_back(row("accessibility", "Auto-paste allowed", Status::ok,
                       "Tickets can be pasted straight into your conversation."));
  } else {
    rows.push_back(row("accessibility", "Auto-paste needs Accessibility access", Status::warning,
                       "Without it, tickets are copied and you paste them yourself.",
                       "Open System Settings \u203A Privacy & Security \u203A Accessibility and turn on this app.",
                       "open-settings:accessibility"));
  }
  if (facts.screenRecordingGranted) {
    rows.push_back(row("screen", "Quick mode can see your screen", Status::ok,
                       "Draw over the Simulator, iPhone Mirroring or the Android Emulator."));
  } else {
    rows.push_back(row("screen", "Quick mode needs Screen Recording access", Status::warning,
                       "Needed only to circle things on this Mac's screen.",
                       "Open System Settings \u203A Privacy & Security \u203A Screen & System Audio Recording and turn "
                       "on this app.",
                       "open-settings:screen-recording"));
  }
  // Only an explicit refusal: a host that does not report these says nothing.
  if (facts.microphoneGranted == false || facts.speechGranted == false) {
    // A refusal of either one gives this single row. Its action opens the microphone settings even
    // when only speech was refused.
    rows.push_back(row("voice", "Voice notes on this Mac are off", Status::warning,
                       "Quick mode can't hear you; typing still works.",
                       "Allow Microphone and Speech Recognition for this app in System Settings \u203A Privacy & "
                       "Security.",
                       "open-settings:microphone"));
  }
}

void androidRows(const DoctorFacts& facts, std::vector<DiagnosticCheck>& rows) {
  // Missing adb is marked skipped, not a warning. With adb present but no devices listed, no adb
  // row is added at all.
  if (!facts.adbAvailable) {
    rows.push_back(row("adb", "Android tools not found", Status::skipped,
                       "Only needed for Android. Install Android Studio's platform-tools to circle Android apps."));
  } else if (!facts.adbDevices.empty()) {
    // With devices present, the reverse link decides between ok and a warning that offers to run
    // the link.
    if (facts.adbReverseActive) {
      rows.push_back(row("adb", "Android linked", Status::ok, DoctorText::joined(facts.adbDevices)));
    } else {
      rows.push_back(row("adb", "Android device found but not linked", Status::warning,
                         DoctorText::joined(facts.adbDevices), "Link it (runs adb reverse for port 47822).",
                         "run:adb-reverse"));
    }
  }
  // Unauthorised devices get one row each, even when adb is reported missing. The device text goes
  // into the row id.
  for (const std::string& device : facts.adbUnauthorized) {
    rows.push_back(row("adb-auth-" + device, device + " is waiting for you", Status::warning,
                       "Android asked whether to allow USB debugging from this Mac.",
                       "Tap Allow on your phone. Tick \"Always allow from this computer\" so it doesn't ask again."));
  }
}

void projectRows(const DoctorFacts& facts, std::vector<DiagnosticCheck>& rows) {
  // Each missing-project case returns early, so the index, exact and React Native rows appear only
  // for an existing root.
  if (!facts.projectRoot) {
    rows.push_back(row("index", "No project chosen", Status::warning, "QUIBO matches circles to code in your project.",
                       "Choose your app's folder.", "choose:project"));
    return;
  }
  // Titles and details show only the last path component of the root.
  const std::string folder = std::string(PathText::lastComponent(*facts.projectRoot));
  if (!facts.projectRootExists) {
    rows.push_back(row("index", "Project folder not found", Status::warning,
                       folder + " isn't where QUIBO last saw it. It may have been moved or deleted.",
                       "Choose the folder again.", "choose:project"));
    return;
  }
  // A file count of zero or less reads as not indexed.
  if (facts.projectIndexedFiles <= 0) {
    rows.push_back(
        row("index", "Project not indexed", Status::warning, folder, "Re-index the project.", "run:reindex"));
  } else {
    rows.push_back(row("index", "Project indexed", Status::ok,
                       folder + ": " + std::to_string(facts.projectIndexedFiles) + " files."));
  }
  // Compared against true and false explicitly, so an unknown value adds no row.
  if (facts.exactModeInstalled == true) {
    rows.push_back(
        row("exact", "QUIBO is in " + folder, Status::ok, "Debug builds only. Release builds don't include it."));
  } else if (facts.exactModeInstalled == false) {
    rows.push_back(row("exact", "QUIBO isn't in " + folder + " yet", Status::warning,
                       "Circling on your Mac still works. In your app, a circle on your phone points to the exact file "
                       "and line.",
                       "Add it to your app (a Debug-only helper in the Xcode project, no code changes).",
                       "install:exact-ios"));
  }
  // Only an explicit false adds a row here. An installed helper adds no ok row.
  if (facts.reactNativeHelperInstalled == false) {
    rows.push_back(row("rn", "React Native helper not installed in " + folder, Status::warning,
                       "Needed to circle bugs on your phone with the exact file and line.",
                       "Install it (adds the dev-only package and one line in your entry file).", "install:exact-rn"));
  }
}

void cameraAndPhoneRows(const DoctorFacts& facts, std::vector<DiagnosticCheck>& rows) {
  // Like exact mode, an unknown camera permission adds no row.
  if (facts.cameraGranted == true) {
    rows.push_back(row("camera", "Full-quality USB clips are on", Status::ok,
                       "Clips from your plugged-in iPhone are recorded by this Mac at full frame rate."));
  } else if (facts.cameraGranted == false) {
    rows.push_back(row("camera", "Full-quality clips over USB are off", Status::warning,
                       "Clips come from your app instead: about 12 fps, no keyboard or system alerts. QUIBO never "
                       "uses your Mac's camera.",
                       "QUIBO records your plugged-in iPhone's screen for clips. macOS calls this Camera access.",
                       "explain:camera"));
  }
  // This row is independent of the camera row and appears whenever the flag is set.
  if (facts.phoneLooksBlocked) {
    rows.push_back(
        row("local-network", "Your app hasn't reached this Mac yet", Status::warning,
            "If Don't Allow was tapped when iOS asked about the local network, the app can't find this Mac.",
            "On your iPhone: Settings \u203A Privacy & Security \u203A Local Network \u203A your app. Turn it "
            "on, then reopen the app. A USB cable works too."));
  }
}

void relayRow(const DoctorFacts& facts, std::vector<DiagnosticCheck>& rows) {
  // No relay facts means no relay rows.
  if (!facts.relay) return;
  // A reached cap outranks a link that is down, which in turn outranks the ok row.
  if (facts.relay->capReached) {
    rows.push_back(row("relay-cap", "Relay limit reached for today", Status::warning,
                       "Your phone and Mac moved 200 MB through the relay today. It resets at midnight UTC.",
                       "Use the same Wi-Fi or a USB cable until then. Tickets wait safely on your phone."));
  } else if (facts.relayLinkDown) {
    rows.push_back(row("relay-link", "The relay isn't connected", Status::warning,
                       "This Mac isn't holding a connection to the relay, so a phone away from this Wi-Fi can't reach "
                       "it.",
                       "Reconnect it.", "restart:relay"));
  } else {
    rows.push_back(
        row("relay", facts.relay->connected ? "Relay connected" : "Relay ready", Status::ok, facts.relay->statusText));
  }
}

// Gives one symbol per status for the text report. A value outside the four cases gets `?`.
std::string_view mark(Status status) {
  switch (status) {
    case Status::ok:
      return "\u2713";
    case Status::warning:
      return "!";
    case Status::failing:
      return "\u2717";
    case Status::skipped:
      return "\u2013";
  }
  return "?";
}

}  // namespace

// The order of these calls is the order of the rows. Moving a call moves its rows in both the
// screen list and the report.
std::vector<DiagnosticCheck> Doctor::run(const DoctorFacts& facts) {
  std::vector<DiagnosticCheck> rows;
  deviceServerRow(facts, rows);
  phoneRows(facts, rows);
  // The MCP server row appears only when the server is down. A running server adds nothing.
  if (!facts.mcpServerListening) {
    rows.push_back(row("mcp", "Agents can't pull ticket details", Status::failing,
                       "The local MCP server on 127.0.0.1:47821 isn't running.", "Restart it.", "restart:mcp"));
  }
  bridgeRow(facts, rows);
  agentsRow(facts, rows);
  permissionRows(facts, rows);
  androidRows(facts, rows);
  projectRows(facts, rows);
  cameraAndPhoneRows(facts, rows);
  relayRow(facts, rows);
  return rows;
}

std::string Doctor::report(const DoctorFacts& facts, const std::vector<DiagnosticCheck>& checks) {
  // The first line names the app and macOS versions. Each row then adds a line of mark, title and
  // detail, followed by ` Fix:` and the fix text when present.
  std::string text = "QUIBO diagnostics \u00B7 app " + facts.appVersion + " \u00B7 macOS " + facts.macOS;
  for (const DiagnosticCheck& check : checks) {
    text.append("\n").append(mark(check.status)).append(" ").append(check.title).append(": ").append(check.detail);
    if (check.fix) text.append(" Fix: ").append(*check.fix);
  }
  // The writer mends stray bytes, so only a number without a JSON form
  // could fail; the rows alone still help and the report never fails.
  try {
    const std::string json = KestrelJSON::encoder(true).encode(facts);
    text.append("\n\nFacts:\n").append(json);
  } catch (const EncodingError&) {
  }
  // The facts block is absent when encoding fails, but the header and row lines are always
  // returned.
  return text;
}

}  // namespace Kestrel
