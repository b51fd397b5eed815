/*
 * Judges the icon's visibility from the frames the host measured, in a fixed order: setting first,
 * then an unusable button frame, then any notch, then each screen's menu-bar band, and unknown
 * otherwise. The other functions map a verdict to a cause word, a launch action and the notice
 * text.
 */
#include "KestrelCore/Doctor/MenuBarIcon.hpp"

namespace Kestrel::MenuBarIcon {

namespace {

// The height of the band at a screen's top edge that the menu bar occupies,
// with room for the tallest bar a notched screen has.
constexpr double menuBarBand = 60;
// Each side must be strictly over one point, so a zero-sized or collapsed frame gives no position
// to judge.
constexpr double smallestButtonSide = 1;

// Over at least half the button's width.
bool coversHalf(const Rect& button, const Rect& area) {
  const Rect overlap = button.intersection(area);
  // Positive width and height mean a button that only touches the area's edge does not count; a
  // 20-point-wide button needs at least 10 points of overlapping width.
  return overlap.width > 0 && overlap.height > 0 && overlap.width >= button.width / 2;
}

}  // namespace

Verdict verdict(const Facts& facts) {
  // Comparing with false keeps an unknown setting (none) from counting as switched off.
  if (facts.preferenceVisible == false || !facts.itemIsVisible) return Verdict::hiddenBySetting;
  // The negated comparisons also send a NaN side to hiddenUnknown.
  if (!facts.buttonFrame || !(facts.buttonFrame->width > smallestButtonSide) ||
      !(facts.buttonFrame->height > smallestButtonSide)) {
    return Verdict::hiddenUnknown;
  }
  if (facts.screens.empty()) return Verdict::hiddenUnknown;
  const Rect& button = *facts.buttonFrame;
  // Notches on every screen are checked before any band, because a button under a notch also lies
  // inside that screen's band and would otherwise read as visible.
  for (const auto& screen : facts.screens) {
    if (screen.notch && screen.notch->width > 0 && coversHalf(button, *screen.notch)) return Verdict::hiddenByNotch;
  }
  for (const auto& screen : facts.screens) {
    // The band runs from 60 points below the screen's top edge up to that edge, since larger y is
    // higher here.
    const Rect band{screen.frame.minX(), screen.frame.maxY() - menuBarBand, screen.frame.width, menuBarBand};
    if (coversHalf(button, band)) return Verdict::visible;
  }
  return Verdict::hiddenUnknown;
}

bool isHidden(Verdict verdict) { return verdict != Verdict::visible; }

bool isRefusedByMacOS(Verdict verdict) { return verdict == Verdict::hiddenBySetting; }

std::optional<std::string_view> cause(Verdict verdict) {
  switch (verdict) {
    case Verdict::visible: return std::nullopt;
    case Verdict::hiddenBySetting: return "setting";
    case Verdict::hiddenByNotch: return "notch";
    case Verdict::hiddenUnknown: return "unknown";
  }
  // Reached only for a value outside the four enumerators.
  return std::nullopt;
}

bool shouldNoticeAtLaunch(Verdict verdict, bool alreadyAnnounced, bool atLogin, bool hasScreens) {
  return verdict == Verdict::hiddenBySetting && !alreadyAnnounced && !atLogin && hasScreens;
}

LaunchAction launchAction(Verdict verdict, bool alreadyAnnounced, bool atLogin, bool hasScreens, bool onboardingDone,
                          bool showPanel) {
  // Before onboarding is done even a switched-off icon gets no notice; the panel choice alone
  // decides.
  if (onboardingDone && shouldNoticeAtLaunch(verdict, alreadyAnnounced, atLogin, hasScreens)) {
    return LaunchAction::openSettingsNotice;
  }
  return showPanel ? LaunchAction::showPanel : LaunchAction::nothing;
}

std::optional<Notice> notice(Verdict verdict) {
  constexpr std::string_view meanwhile = "Your shortcut and your phones keep working in the meantime.";
  constexpr std::string_view button = "Open Menu Bar Settings";
  switch (verdict) {
    case Verdict::hiddenBySetting:
      return Notice{"QUIBO's menu bar icon is hidden.",
                    "Turn QUIBO back on under Menu Bar in System Settings and it will be there again. " +
                        std::string(meanwhile),
                    std::string(button)};
    case Verdict::hiddenByNotch:
      return Notice{"QUIBO's menu bar icon is behind the notch.",
                    "The menu bar is full. Remove a few other icons, or hold Command and drag QUIBO's icon further "
                    "right. " + std::string(meanwhile),
                    std::string(button)};
    case Verdict::visible:
    case Verdict::hiddenUnknown: return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace Kestrel::MenuBarIcon
