/*
 * Maps a detected project to the words the setup screens show: a title from its detected kind, and
 * the platforms it targets from its installer and folders.
 */
#include "KestrelCore/Onboarding/ProjectKindText.hpp"

namespace Kestrel::ProjectKindText {

std::string_view title(const DetectedProject& project, const std::optional<AppIdentity>& identity) {
  using Kind = DetectedProject::Kind;
  switch (project.kind) {
    case Kind::swiftUI: return "Native iOS (SwiftUI)";
    case Kind::uiKit: return "Native iOS (UIKit)";
    case Kind::xcode: return "Native iOS";
    case Kind::reactNative: return "React Native";
    case Kind::expo: return "React Native (Expo)";
    case Kind::android:
      // An identity that is present but leaves the toolkit unset still gives the plain title.
      if (identity && identity->androidCompose) {
        return *identity->androidCompose ? "Native Android (Compose)" : "Native Android (Views)";
      }
      return "Native Android";
    case Kind::flutter: return "Flutter";
  }
  return "";
}

std::vector<std::string> parts(const DetectedProject& project) {
  // Xcode and Android installers decide by installer alone, an Xcode one adding Android only when
  // that folder exists; React Native and Flutter fall through to the folder checks, which can
  // leave the list empty.
  switch (project.installer()) {
    case InstallerKind::xcode:
      if (project.hasAndroidFolder) return {"iOS", "Android"};
      return {"iOS"};
    case InstallerKind::android: return {"Android"};
    case InstallerKind::reactNative:
    case InstallerKind::flutter: break;
  }
  std::vector<std::string> found;
  if (project.hasIOSFolder) found.emplace_back("iOS");
  if (project.hasAndroidFolder) found.emplace_back("Android");
  return found;
}

}  // namespace Kestrel::ProjectKindText
