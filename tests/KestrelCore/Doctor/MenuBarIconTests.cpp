/*
 * Table-driven checks of the menu bar icon diagnosis, plus the matcher for a typed phrase.
 * MenuBarIcon::verdict turns the status item's facts into a Verdict. Those facts are whether the
 * item is visible, the user's preference, the button frame, and the screens with their optional
 * notch rectangles. The other MenuBarIcon helpers then map a Verdict to whether it hides the icon,
 * whether the system refused it, its cause, the launch action and the notice text.
 * EasterEggMatcher is fed text in pieces and answers true once the whole phrase has arrived.
 */
#include <gtest/gtest.h>

#include <string>

#include "KestrelCore/Doctor/EasterEggMatcher.hpp"
#include "KestrelCore/Doctor/MenuBarIcon.hpp"

namespace Kestrel::MenuBarIconTests {
namespace {

using MenuBarIcon::Verdict;

// A 1512 × 982 screen whose top edge is at y = 982, with a notch in the
// middle of its menu bar.
const MenuBarIcon::Screen notched{Rect{0, 0, 1512, 982}, Rect{656, 950, 200, 32}};

// Builds Facts with defaults: a visible item, no preference and only the notched screen. Each row
// then states just what differs. Note that the parameter order here differs from the field order
// of Facts.
MenuBarIcon::Facts facts(std::optional<Rect> button, std::optional<bool> preference = std::nullopt,
                         bool itemVisible = true, std::vector<MenuBarIcon::Screen> screens = {notched}) {
  return MenuBarIcon::Facts{itemVisible, preference, button, std::move(screens)};
}

TEST(MenuBarIcon, Verdicts) {
  // Traced bounds. A 20 pt button whose top is 59 pt below the screen top (y = 982 - 59 - 20 =
  // 903) is visible, and one 61 pt below is not. At x = 646 the button spans 646 to 666 and
  // overlaps the notch (656 to 856) by 10 of its 20 pt, which is half and counts as hidden. At x =
  // 645 the overlap is 9 pt, which does not. A width of 1.5 pt passes and 1 pt fails. An invisible
  // item reads as hiddenBySetting even when the preference is on.
  const struct {
    const char* what;
    MenuBarIcon::Facts facts;
    Verdict expected;
  } cases[] = {
      {"in the band", facts(Rect{1000, 958, 20, 20}), Verdict::visible},
      {"1.5 pt wide", facts(Rect{1000, 958, 1.5, 20}), Verdict::visible},
      {"1 pt wide", facts(Rect{1000, 958, 1, 20}), Verdict::hiddenUnknown},
      {"1 pt high", facts(Rect{1000, 958, 20, 1}), Verdict::hiddenUnknown},
      {"no frame", facts(std::nullopt), Verdict::hiddenUnknown},
      {"top 59 pt below the top", facts(Rect{1000, 982 - 59 - 20, 20, 20}), Verdict::visible},
      {"top 61 pt below the top", facts(Rect{1000, 982 - 61 - 20, 20, 20}), Verdict::hiddenUnknown},
      {"half under the notch", facts(Rect{646, 958, 20, 20}), Verdict::hiddenByNotch},
      {"less than half under the notch", facts(Rect{645, 958, 20, 20}), Verdict::visible},
      {"switched off, in the band", facts(Rect{1000, 958, 20, 20}, false), Verdict::hiddenBySetting},
      {"setting on", facts(Rect{1000, 958, 20, 20}, true), Verdict::visible},
      {"item invisible", facts(Rect{1000, 958, 20, 20}, true, false), Verdict::hiddenBySetting},
      {"no screens", facts(Rect{1000, 958, 20, 20}, std::nullopt, true, {}), Verdict::hiddenUnknown},
      {"zero-width notch", facts(Rect{646, 958, 20, 20}, std::nullopt, true, {{Rect{0, 0, 1512, 982}, Rect{656, 950, 0, 32}}}),
       Verdict::visible},
      {"on the second screen",
       facts(Rect{2000, 1058, 20, 20}, std::nullopt, true, {notched, {Rect{1512, 0, 1920, 1080}, std::nullopt}}),
       Verdict::visible},
  };
  // The label is streamed into each failure so the failing row is named.
  for (const auto& c : cases) EXPECT_EQ(MenuBarIcon::verdict(c.facts), c.expected) << c.what;

  // hiddenBySetting counts as refused by macOS but the notch does not, and only the notch verdict
  // is given a cause here.
  EXPECT_FALSE(MenuBarIcon::isHidden(Verdict::visible));
  EXPECT_TRUE(MenuBarIcon::isHidden(Verdict::hiddenUnknown));
  EXPECT_TRUE(MenuBarIcon::isRefusedByMacOS(Verdict::hiddenBySetting));
  EXPECT_FALSE(MenuBarIcon::isRefusedByMacOS(Verdict::hiddenByNotch));
  EXPECT_EQ(MenuBarIcon::cause(Verdict::hiddenByNotch), "notch");
  EXPECT_EQ(MenuBarIcon::cause(Verdict::visible), std::nullopt);
}

TEST(MenuBarIcon, LaunchActionsAndNotices) {
  using A = MenuBarIcon::LaunchAction;
  // The columns after the verdict are: already announced, launched at login, any screens,
  // onboarding done, and panel wanted. From the rows: a setting-hidden icon gets the settings
  // notice whether or not the panel is wanted. It gets the panel instead when at login or not yet
  // onboarded, and nothing once announced or without screens. A notch or visible verdict gives
  // nothing.
  const struct {
    Verdict verdict;
    bool announced, atLogin, screens, onboarded, panel;
    A expected;
  } cases[] = {
      {Verdict::hiddenBySetting, false, false, true, true, false, A::openSettingsNotice},
      {Verdict::hiddenBySetting, false, false, true, true, true, A::openSettingsNotice},
      {Verdict::hiddenBySetting, false, true, true, true, true, A::showPanel},
      {Verdict::hiddenBySetting, true, false, true, true, false, A::nothing},
      {Verdict::hiddenBySetting, false, false, false, true, false, A::nothing},
      {Verdict::hiddenBySetting, false, false, true, false, true, A::showPanel},
      {Verdict::hiddenByNotch, false, false, true, true, false, A::nothing},
      {Verdict::hiddenUnknown, false, false, true, true, true, A::showPanel},
      {Verdict::visible, false, false, true, true, false, A::nothing},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MenuBarIcon::launchAction(c.verdict, c.announced, c.atLogin, c.screens, c.onboarded, c.panel), c.expected)
        << static_cast<int>(c.verdict) << c.announced << c.atLogin << c.screens << c.onboarded << c.panel;
  }
  // These arguments match the first row of the table, which leads to the settings notice.
  EXPECT_TRUE(MenuBarIcon::shouldNoticeAtLaunch(Verdict::hiddenBySetting, false, false, true));

  // Only the setting and notch verdicts carry a notice. hiddenUnknown has none, so dereferencing
  // it would be invalid.
  const auto hidden = MenuBarIcon::notice(Verdict::hiddenBySetting);
  ASSERT_TRUE(hidden);
  EXPECT_EQ(hidden->detail,
            "Turn QUIBO back on under Menu Bar in System Settings and it will be there again. Your shortcut and your "
            "phones keep working in the meantime.");
  EXPECT_EQ(hidden->button, "Open Menu Bar Settings");
  EXPECT_EQ(MenuBarIcon::notice(Verdict::hiddenByNotch)->title, "QUIBO's menu bar icon is behind the notch.");
  EXPECT_EQ(MenuBarIcon::notice(Verdict::hiddenUnknown), std::nullopt);
}

TEST(EasterEggMatcher, MatchesThePhraseTypedInAnyPieces) {
  // Collects the answer for each piece so a test can show exactly which piece completed the
  // phrase.
  const auto feedAll = [](EasterEggMatcher& matcher, const std::vector<std::string>& pieces) {
    std::vector<bool> answers;
    for (const auto& piece : pieces) answers.push_back(matcher.feed(piece));
    return answers;
  };
  EasterEggMatcher matcher;
  EXPECT_EQ(feedAll(matcher, {"/", "/", "Q", "U", "I", "B", "O"}),
            (std::vector<bool>{false, false, false, false, false, false, true}));
  // After a match the matcher equals a fresh one, so its progress is reset.
  EXPECT_EQ(matcher, EasterEggMatcher());
  EXPECT_FALSE(matcher.feed("o"));  // the next match needs the whole phrase again

  EasterEggMatcher spaced;
  // Spaces inside and between pieces are skipped, and letter case does not matter, since "q"
  // matches where "Q" did.
  EXPECT_EQ(feedAll(spaced, {"/", " ", "/ q", "u  i", " b", "o"}), (std::vector<bool>{false, false, false, false, false, true}));
  EasterEggMatcher tabbed;
  // A tab is not skipped, so it breaks the phrase.
  EXPECT_FALSE(tabbed.feed("//qu\tibo"));
  EasterEggMatcher whole;
  // Text before the phrase is ignored. A character after it in the same piece makes the feed
  // return false.
  EXPECT_TRUE(whole.feed("xx//quibo"));
  EXPECT_FALSE(whole.feed("//quibox"));
  EasterEggMatcher noBreak;
  EXPECT_FALSE(noBreak.feed("//qu\u00A0ibo"));  // only U+0020 is skipped
}

}  // namespace
}  // namespace Kestrel::MenuBarIconTests
