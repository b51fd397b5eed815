#pragma once
// The nine repairs the Doctor can carry out by itself. The host performs
// them; this says what each is, which row it belongs to and how long its need
// must last before the first attempt. The case order is the repair order
// everywhere: the healer's due list and the lookup by action follow it.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "KestrelProtocol/Support/EnumText.hpp"

namespace Kestrel {

enum class DoctorRepair {
  restartDeviceServer,
  reregisterBonjour,
  restartMCP,
  relinkAndroid,
  rewriteBridge,
  restoreAgents,
  reindexProject,
  reconnectRelay,
  cleanRecordings,
};

// No fallback: a stored repair this build does not know fails to read.
template <>
struct EnumText<DoctorRepair> {
  static constexpr std::string_view typeName = "DoctorRepair";
  static constexpr std::array<std::string_view, 9> raw = {
      "restart_device_server", "reregister_bonjour", "restart_mcp",     "relink_android",  "rewrite_bridge",
      "restore_agents",        "reindex_project",    "reconnect_relay", "clean_recordings"};
};

// What the Doctor knows of one repair.
struct DoctorRepairTraits {
  std::string_view checkID;  // the row it belongs to; "recordings" is no row's
  double grace;              // seconds a need must last before the first attempt
  double settle;             // seconds offered to the host; nothing here reads it
  std::string_view action;   // the row action it answers; empty for none
  std::string_view notice;   // said once it succeeded
  bool alwaysQuiet;          // never announced to the person
};

// At namespace scope: a table local to traits() would die with its call,
// leaving the returned reference dangling.
inline constexpr std::array<DoctorRepairTraits, 9> doctorRepairTraitsTable = {{
    {"device-server", 8, 3, "restart:device-server", "Reconnected the phone server", false},
    {"device-server", 12, 4, "", "Phones can find this Mac again", false},
    {"mcp", 8, 1.5, "restart:mcp", "Restarted the agent server", false},
    {"adb", 8, 4, "run:adb-reverse", "Linked your Android device again", false},
    {"mcp-bridge", 5, 0.3, "run:bridge", "Repaired the helper that agents run", false},
    {"agents", 5, 0.3, "restore:agents", "Reconnected an agent", false},
    {"index", 10, 3, "run:reindex", "Re-indexed your project", false},
    {"relay-link", 45, 6, "restart:relay", "Reconnected the relay", false},
    {"recordings", 30, 0.3, "", "Cleared old recordings", true},
}};

constexpr const DoctorRepairTraits& traits(DoctorRepair repair) {
  return doctorRepairTraitsTable[static_cast<std::size_t>(repair)];
}

// The sentence shown once the repair succeeded. Only restoring agents names
// what it touched ("Reconnected Cursor, Zed"); every other repair ignores the
// detail.
std::string notice(DoctorRepair repair, const std::optional<std::string>& detail);

}  // namespace Kestrel
