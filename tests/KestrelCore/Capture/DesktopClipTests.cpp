/*
 * Checks the decisions around recording the Mac's own displays: a state built from the setting,
 * the Screen Recording permission and the screen lock, the displays offered in each state, and the
 * texts shown for them.
 */
#include "KestrelCore/Capture/DesktopClip.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace Kestrel::DesktopClipTests {
namespace {

using DesktopClip::State;

// The setting off gives off whatever else holds. Next, a missing permission gives needsPermission
// even when locked, then the lock gives locked. Only when all three are in favor does it record.
TEST(DesktopClip, StateWeighsTheSettingThenThePermissionThenTheLock) {
  struct Case {
    bool enabled;
    bool allowed;
    bool locked;
    State expected;
  };
  const std::vector<Case> cases = {
      {false, false, true, State::off},  {false, true, false, State::off},
      {true, false, true, State::needsPermission}, {true, false, false, State::needsPermission},
      {true, true, true, State::locked}, {true, true, false, State::recording},
  };
  for (const Case& c : cases) {
    const State state = DesktopClip::state(c.enabled, c.allowed, c.locked);
    EXPECT_EQ(state, c.expected) << c.enabled << c.allowed << c.locked;
    EXPECT_EQ(DesktopClip::records(state), state == State::recording);
  }
}

// Displays pass through unchanged only while recording; every other state offers none.
TEST(DesktopClip, OffersTheRecordedDisplaysOnlyWhileRecording) {
  const std::vector<ClipDisplayInfo> displays = {{1, "Built-in Retina Display"}, {7, "LG UltraFine"}};
  EXPECT_EQ(DesktopClip::offered(State::recording, displays), displays);
  EXPECT_TRUE(DesktopClip::offered(State::recording, {}).empty());
  for (State state : {State::off, State::needsPermission, State::locked}) {
    EXPECT_TRUE(DesktopClip::offered(state, displays).empty());
  }
}

// Off and recording get no note, while the other two states each have one.
TEST(DesktopClip, StatusNotesExplainOnlyWhatTheUserDidNotChoose) {
  EXPECT_EQ(DesktopClip::statusNote(State::needsPermission),
            "Screen Recording is off for QUIBO, so there is nothing to clip yet.");
  EXPECT_EQ(DesktopClip::statusNote(State::locked), "Paused while the screen is locked.");
  EXPECT_EQ(DesktopClip::statusNote(State::off), std::nullopt);
  EXPECT_EQ(DesktopClip::statusNote(State::recording), std::nullopt);
}

// The first argument is the permission and the second the setting. Without permission the line
// always asks for it. With permission, the setting picks between the waiting line and the one
// explaining when this Mac is recorded.
TEST(DesktopClip, NothingToClipAsksForThePermissionFirstEvenWithTheSettingOff) {
  const std::string permission = "Allow Screen Recording to clip this Mac";
  EXPECT_EQ(DesktopClip::nothingToClipLine(false, false), permission);
  EXPECT_EQ(DesktopClip::nothingToClipLine(false, true), permission);
  EXPECT_EQ(DesktopClip::nothingToClipLine(true, true), "Nothing recorded yet. Try again in a few seconds.");
  EXPECT_EQ(DesktopClip::nothingToClipLine(true, false),
            "QUIBO records this Mac only while the Simulator, an Emulator or iPhone Mirroring is open. Or turn on "
            "Also clip this Mac's screens in Settings.");
}

// Each listed text is searched for the four curly quote and apostrophe characters.
TEST(DesktopClip, TextsUseStraightQuotesAndApostrophes) {
  EXPECT_TRUE(DesktopClip::settingNote.starts_with("\"Clip that\" offers your displays too"));
  for (std::string_view text : {DesktopClip::settingTitle, DesktopClip::settingNote, DesktopClip::needsPermissionNote,
                                DesktopClip::openSettingsButton, DesktopClip::lockedNote}) {
    for (std::string_view curly : {"\u2018", "\u2019", "\u201C", "\u201D"}) {
      EXPECT_EQ(text.find(curly), std::string_view::npos) << text;
    }
  }
}

}  // namespace
}  // namespace Kestrel::DesktopClipTests
