/*
 * Checks the text and layout rules of the two-row sound settings group, all built from a plain
 * State value: the USB subline, the row contents and badges, which rows unfold by themselves, and
 * the fixed onboarding and explanation strings. Each test builds a State, mostly through usbState,
 * and compares the results with literal expectations, so any wording change in the group must also
 * be made here.
 */
#include "KestrelCore/Voice/SoundGroup.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace Kestrel::SoundGroupTests {
namespace {

using SoundGroup::RowID;
using SoundGroup::State;

// Sets only the USB fields; every other field keeps its default, which the later tests rely on
// when they toggle hands-free fields on top.
State usbState(std::vector<std::string> phones, bool on = true) {
  State state;
  state.usbOn = on;
  state.usbPhones = std::move(phones);
  return state;
}

TEST(SoundGroup, UsbSublineNamesDistinctTrimmedPhones) {
  // Names are trimmed and blank ones dropped before counting, and distinct names are compared
  // case-sensitively, so "iphone 15" and "iPhone 15" stay two phones. One name is spelled out, two
  // are joined with "and", and three or more become a count. A list of only blank names still
  // reports recording, and the off state wins whatever the list holds.
  const std::vector<std::pair<State, std::string>> cases = {
      {usbState({"iPhone 15"}, false), "Off. Clips come from the app."},
      {usbState({}), "Records a plugged-in iPhone at 60 fps"},
      {usbState({" \n"}), "Recording over USB"},
      {usbState({" iPhone 15 ", "iPhone 15", ""}), "Recording iPhone 15 over USB"},
      {usbState({"A\n", "iphone 15", "iPhone 15"}), "Recording 3 phones over USB"},
      {usbState({"Ana", "\tBo", "Ana"}), "Recording Ana and Bo over USB"},
      {usbState({"A", "B", "C"}), "Recording 3 phones over USB"},
  };
  for (const auto& [state, line] : cases) EXPECT_EQ(SoundGroup::usbSubline(state), line);
}

TEST(SoundGroup, RowsAndBadges) {
  State state = usbState({" iPhone 15 ", "iPhone 15"});
  state.handsFreeOn = true;
  const auto rows = SoundGroup::rows(state);
  // Row 0 is USB and row 1 is hands-free; the two padded copies of one name collapse to a single
  // name in the subline, and the last field carries the explanation constant.
  EXPECT_EQ(rows[0], (SoundGroup::Row{RowID::usb, "cable.connector", "High-quality iPhone clips",
                                      "Recording iPhone 15 over USB", true, true,
                                      std::string(SoundGroup::usbExplanation)}));
  EXPECT_EQ(rows[1], (SoundGroup::Row{RowID::handsFree, "waveform", "Hands-free clips", "Not listening right now",
                                      true, false, std::string(HandsFree::settingsLine)}));
  // The USB badge follows whether any phone entry exists, not whether its name survives trimming:
  // an empty list gives no badge, while a single blank name gives one.
  EXPECT_FALSE(SoundGroup::rows(usbState({}))[0].badge);
  EXPECT_TRUE(SoundGroup::rows(usbState({" "}))[0].badge);

  // While hands-free is on but not listening, a stored reason replaces the generic subline.
  // Listening overrides the reason and lights the badge, and turning hands-free off overrides
  // both, even with listening still true.
  state.notListeningReason = "Test iPhone: app isn't open";
  EXPECT_EQ(SoundGroup::rows(state)[1].subline, "Test iPhone: app isn't open");
  state.listening = true;
  EXPECT_EQ(SoundGroup::rows(state)[1].subline, "Listening for \xE2\x80\x9CQUIBO, clip that\xE2\x80\x9D");
  EXPECT_TRUE(SoundGroup::rows(state)[1].badge);
  state.handsFreeOn = false;
  EXPECT_EQ(SoundGroup::rows(state)[1].subline, "Off. Tap Clip or shake the phone.");
  EXPECT_FALSE(SoundGroup::rows(state)[1].badge);
}

TEST(SoundGroup, UnfoldsOnlyWhenReopened) {
  State state = usbState({"iPhone"});
  state.handsFreeOn = state.listening = true;
  // Nothing unfolds unless the group was opened by reopening. Then USB unfolds when the phone list
  // is non-empty, and hands-free unfolds only when the Mac is listening; listening being set is
  // not enough.
  EXPECT_EQ(SoundGroup::autoUnfold(state), std::set<RowID>{});
  state.openedByReopen = true;
  EXPECT_EQ(SoundGroup::autoUnfold(state), std::set<RowID>{RowID::usb});
  state.macListening = true;
  EXPECT_EQ(SoundGroup::autoUnfold(state), (std::set<RowID>{RowID::usb, RowID::handsFree}));
  state.usbPhones.clear();
  EXPECT_EQ(SoundGroup::autoUnfold(state), std::set<RowID>{RowID::handsFree});
  EXPECT_EQ(SoundGroup::rawValue(RowID::usb), "usb");
  EXPECT_EQ(SoundGroup::rawValue(RowID::handsFree), "handsFree");
}

TEST(SoundGroup, OnboardingLinesAndTexts) {
  // The first argument picks the USB line and the second picks the hands-free line.
  EXPECT_EQ(SoundGroup::onboardingLines(true, false),
            (std::array<std::string_view, 2>{"High-quality iPhone clips: on. No sound is recorded.",
                                             "Hands-free clips: off unless you turn it on."}));
  EXPECT_EQ(SoundGroup::onboardingLines(false, true),
            (std::array<std::string_view, 2>{"High-quality iPhone clips: off. Clips come from the app.",
                                             "Hands-free clips: on."}));
  const std::vector<std::pair<std::string_view, std::string_view>> texts = {
      {SoundGroup::groupTitle, "Sound"},
      {SoundGroup::handsFreeTitle, "Hands-free clips"},
      {SoundGroup::usbExplanation,
       "Your Mac records a plugged-in iPhone\xE2\x80\x99s screen at 60 fps. macOS shows the orange mic icon while it "
       "does. No sound is recorded. Turn this off and clips come from the app at a lower frame rate."},
      {SoundGroup::onboardingTitle, "The orange mic icon"},
      {SoundGroup::onboardingPremise,
       "This orange mic icon means QUIBO is using your iPhone\xE2\x80\x99s screen or listening for you."},
      {SoundGroup::usbExplainerLine,
       "macOS shows this orange mic icon while your iPhone is recorded. No sound is recorded."},
  };
  // Each shared constant is compared with its literal byte for byte, so typographic characters
  // must match exactly.
  for (const auto& [constant, bytes] : texts) EXPECT_EQ(constant, bytes);
}

}  // namespace
}  // namespace Kestrel::SoundGroupTests
