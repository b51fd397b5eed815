#pragma once
// Whether the application's menu-bar icon can be seen, and if not why: the
// person (or macOS's menu-bar settings) switched it off, or a full menu bar
// pushed it behind the camera notch. The host measures; this only judges and
// words the notice that leads to System Settings.
//
// Geometry in points, in the host's screen space where a larger y is higher
// (the menu bar lies at a screen's largest y).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "KestrelProtocol/Model/Rect.hpp"

namespace Kestrel::MenuBarIcon {

struct Screen {
  Rect frame;
  std::optional<Rect> notch;  // the camera housing at the top, when the screen has one

  bool operator==(const Screen&) const = default;
};

struct Facts {
  bool itemIsVisible = true;
  std::optional<bool> preferenceVisible;  // the menu-bar setting, when known
  std::optional<Rect> buttonFrame;
  std::vector<Screen> screens;

  bool operator==(const Facts&) const = default;
};

enum class Verdict { visible, hiddenBySetting, hiddenByNotch, hiddenUnknown };
enum class LaunchAction { openSettingsNotice, showPanel, nothing };

struct Notice {
  std::string title;
  std::string detail;
  std::string button;

  bool operator==(const Notice&) const = default;
};

inline constexpr std::string_view settingsURL = "x-apple.systempreferences:com.apple.ControlCenter-Settings.extension";

Verdict verdict(const Facts& facts);
bool isHidden(Verdict verdict);
// Only a switched-off icon is macOS refusing it; the person can turn it on.
bool isRefusedByMacOS(Verdict verdict);
// The analytics cause word; none when visible.
std::optional<std::string_view> cause(Verdict verdict);

bool shouldNoticeAtLaunch(Verdict verdict, bool alreadyAnnounced, bool atLogin, bool hasScreens);
// A notch or an unknown position never leads to the notice at launch.
LaunchAction launchAction(Verdict verdict, bool alreadyAnnounced, bool atLogin, bool hasScreens, bool onboardingDone,
                          bool showPanel);
std::optional<Notice> notice(Verdict verdict);

}  // namespace Kestrel::MenuBarIcon
