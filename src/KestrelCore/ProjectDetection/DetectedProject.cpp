/*
 * Maps each project kind and generator to the display text, installer, ranking group, spec file
 * and command used for it. It also lists DetectedProject's fields for the record coding macros.
 * rankingGroup is derived from installer, so a kind's group follows whichever installer it maps
 * to.
 */
#include "KestrelCore/ProjectDetection/DetectedProject.hpp"

#include "KestrelProtocol/Internal/RecordCoding.hpp"

namespace Kestrel {

KESTREL_DEFINE_RECORD(DetectedProject, KESTREL_FIELD(kind), KESTREL_FIELD(name), KESTREL_FIELD(directory),
                      KESTREL_FIELD(xcodeProject), KESTREL_FIELD(xcodeWorkspace), KESTREL_FIELD(androidProject),
                      KESTREL_FIELD(androidModule), KESTREL_FIELD(packageManager), KESTREL_FIELD(hasIOSFolder),
                      KESTREL_FIELD(hasAndroidFolder), KESTREL_FIELD(generator))

std::string_view DetectedProject::displayName(Kind kind) {
  switch (kind) {
    case Kind::swiftUI: return "SwiftUI";
    case Kind::uiKit: return "UIKit";
    case Kind::xcode: return "Xcode";
    case Kind::reactNative: return "React Native";
    case Kind::expo: return "Expo";
    case Kind::android: return "Android";
    case Kind::flutter: return "Flutter";
  }
  // Reached only for a value outside the listed kinds; it gives empty text.
  return "";
}

InstallerKind DetectedProject::installer(Kind kind) {
  switch (kind) {
    case Kind::swiftUI:
    case Kind::uiKit:
    case Kind::xcode: return InstallerKind::xcode;
    case Kind::reactNative:
    case Kind::expo: return InstallerKind::reactNative;
    case Kind::android: return InstallerKind::android;
    case Kind::flutter: return InstallerKind::flutter;
  }
  // A value outside the listed kinds falls back to the Xcode installer.
  return InstallerKind::xcode;
}

int DetectedProject::rankingGroup(Kind kind) {
  // Lower numbers rank first: React Native and Flutter give 0, Xcode kinds 1, Android 2.
  switch (installer(kind)) {
    case InstallerKind::reactNative:
    case InstallerKind::flutter: return 0;
    case InstallerKind::xcode: return 1;
    case InstallerKind::android: return 2;
  }
  return 2;
}

std::string_view DetectedProject::displayName(Generator generator) {
  // Any generator other than xcodegen is treated as Tuist, here and in the two functions below.
  return generator == Generator::xcodegen ? "XcodeGen" : "Tuist";
}

std::string_view DetectedProject::specFile(Generator generator) {
  return generator == Generator::xcodegen ? "project.yml" : "Project.swift";
}

std::string_view DetectedProject::command(Generator generator) {
  // The Tuist text holds a space: the program name followed by its subcommand.
  return generator == Generator::xcodegen ? "xcodegen" : "tuist generate";
}

}  // namespace Kestrel
