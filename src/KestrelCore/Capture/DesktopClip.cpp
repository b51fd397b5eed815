/*
 * Turns the setting, the permission and the lock into one state, and that state into which
 * displays are offered and what text is shown.
 */
#include "KestrelCore/Capture/DesktopClip.hpp"

namespace Kestrel::DesktopClip {

State state(bool enabled, bool screenRecordingAllowed, bool screenLocked) {
  if (!enabled) return State::off;
  if (!screenRecordingAllowed) return State::needsPermission;
  if (screenLocked) return State::locked;
  return State::recording;
}

std::vector<ClipDisplayInfo> offered(State state, std::vector<ClipDisplayInfo> recorded) {
  if (!records(state)) return {};
  return recorded;
}

std::optional<std::string_view> statusNote(State state) {
  switch (state) {
    // Only these two states get a note; off is the user's choice and recording needs none.
    case State::needsPermission: return needsPermissionNote;
    case State::locked: return lockedNote;
    case State::off:
    case State::recording: break;
  }
  return std::nullopt;
}

std::string nothingToClipLine(bool screenRecordingAllowed, bool enabled) {
  if (!screenRecordingAllowed) return "Allow Screen Recording to clip this Mac";
  // Reached with the permission given and the setting on, so nothing has been recorded yet.
  if (enabled) return "Nothing recorded yet. Try again in a few seconds.";
  std::string line =
      "QUIBO records this Mac only while the Simulator, an Emulator or iPhone Mirroring is open. Or turn on ";
  line += settingTitle;
  line += " in Settings.";
  return line;
}

}  // namespace Kestrel::DesktopClip
