#pragma once
// Clips of the Mac's own displays: whether they are recorded, which are
// offered with a clip request, and the texts of the setting and its status.
// The host reads the setting, the Screen Recording permission and the lock,
// records the displays and shows the texts.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "KestrelCore/Capture/ClipDisplayInfo.hpp"

namespace Kestrel::DesktopClip {

enum class State { off, needsPermission, locked, recording };

constexpr bool records(State state) { return state == State::recording; }

inline constexpr std::string_view settingTitle = "Also clip this Mac's screens";
inline constexpr std::string_view settingNote =
    "\"Clip that\" offers your displays too, next to your phones and simulators. QUIBO keeps the last minute of "
    "each display on this Mac while this is on.";
inline constexpr std::string_view needsPermissionNote =
    "Screen Recording is off for QUIBO, so there is nothing to clip yet.";
inline constexpr std::string_view openSettingsButton = "Open System Settings";
inline constexpr std::string_view lockedNote = "Paused while the screen is locked.";

// The setting wins over the permission, and the permission over the lock.
State state(bool enabled, bool screenRecordingAllowed, bool screenLocked);

// The displays being recorded while recording; none in any other state.
std::vector<ClipDisplayInfo> offered(State state, std::vector<ClipDisplayInfo> recorded);

// What the setting shows under it: why nothing is recorded, when that is not
// the user's own choice.
std::optional<std::string_view> statusNote(State state);

// Shown when a clip request finds nothing. The permission is asked for first,
// even with the setting off: without it, turning the setting on would not help.
std::string nothingToClipLine(bool screenRecordingAllowed, bool enabled);

}  // namespace Kestrel::DesktopClip
