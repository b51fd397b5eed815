#pragma once
// The one entry point the host uses for the helper in a detected project:
// the install or update plan, the removal plan and the install status. It
// picks the planner by the project's kind, adds what no single planner
// knows (the iOS side of cross-platform apps, the CocoaPods linker-flag fix,
// the notes for generated Xcode projects) and finishes every plan, so that
// nothing reaches the disk without passing plan finishing's checks.
//
// Every operation reads through one fresh text layer of its own and keeps
// nothing between calls. Its steps share one parse of each project file
// text (PBXProjectCache), made within the call and dropped with it.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "KestrelCore/Install/InstallPlan.hpp"
#include "KestrelCore/Install/InstallRecord.hpp"
#include "KestrelCore/Install/InstallStatus.hpp"
#include "KestrelCore/Install/InstallerFileSystem.hpp"
#include "KestrelCore/Install/PBXProjectCache.hpp"
#include "KestrelCore/Install/TextLayer.hpp"
#include "KestrelCore/Installers/Android/AndroidInstallOptions.hpp"
#include "KestrelCore/Installers/Flutter/FlutterInstaller.hpp"
#include "KestrelCore/Installers/Flutter/FlutterPackageSource.hpp"
#include "KestrelCore/Installers/ReactNative/ReactNativeInstaller.hpp"
#include "KestrelCore/Installers/Xcode/XcodeInstallOptions.hpp"
#include "KestrelCore/ProjectDetection/DetectedProject.hpp"

namespace Kestrel {

class ExactModeInstaller {
 public:
  ExactModeInstaller(XcodeInstallOptions xcodeOptions, ReactNativeInstaller reactNativeInstaller,
                     std::optional<AndroidInstallOptions> androidOptions = std::nullopt,
                     std::optional<FlutterPackageSource> flutterPackageSource = std::nullopt,
                     std::string helperVersion = {})
      : xcode(std::move(xcodeOptions)),
        reactNative(std::move(reactNativeInstaller)),
        android(std::move(androidOptions)),
        flutterSource(std::move(flutterPackageSource)),
        sdkVersion(std::move(helperVersion)) {}

  XcodeInstallOptions xcode;
  ReactNativeInstaller reactNative;
  std::optional<AndroidInstallOptions> android;  // none: the defaults
  std::optional<FlutterPackageSource> flutterSource;  // none: the user's override, if any
  std::string sdkVersion;
  // Where the Flutter override is read from when no source is given; a host
  // with a defaults store passes its own reader.
  FlutterPackageSource::SettingReader userDefaults = FlutterPackageSource::noUserDefaults;
  FlutterPackageSource::SettingReader environment = FlutterPackageSource::processEnvironment;

  // The finished install or update plan. Throws InstallerError.
  InstallPlan plan(const DetectedProject& project, InstallerFileSystem& fs, std::string_view root) const;
  // The finished removal plan for the stored record (or none), with the
  // files the install made that can no longer be read left behind.
  InstallPlan uninstallPlan(const DetectedProject& project, InstallerFileSystem& fs, std::string_view root,
                            const std::optional<InstallRecord>& record) const;
  // Never throws: what cannot be read reads notInstalled, and a partial
  // install whose completing plan would be blocked reads blocked.
  InstallStatus status(const DetectedProject& project, InstallerFileSystem& fs, std::string_view root) const;

  // ---- Values derived at each call ----

  AndroidInstallOptions defaultAndroidOptions() const;
  FlutterInstaller flutterInstaller() const;
  // The iOS options of a Flutter app, never the host's Xcode options.
  static XcodeInstallOptions flutterIOSOptions() { return XcodeInstallOptions::standard(); }

  // ---- Steps, each over the call's text layer ----
  // Those that parse the iOS project share the call's parses.

  // The .xcodeproj of a React Native, Expo or Flutter app with its project
  // file's text; none for other kinds or when it cannot be read.
  using IOSProject = std::pair<std::string, std::string>;
  static std::optional<IOSProject> iosProject(const DetectedProject& project, const TextLayer& layer,
                                              std::string_view root);
  // The react-native.config.js entry for the debug configurations of the iOS
  // project the caller has read; none without one or when none is due.
  static std::optional<InstallPlan> configEntryPlan(const DetectedProject& project,
                                                    const std::optional<IOSProject>& ios, const TextLayer& layer,
                                                    std::string_view root, PBXProjectCache& projects);
  InstallPlan installChanges(const DetectedProject& project, TextLayer& layer, std::string_view root,
                             PBXProjectCache& projects) const;
  InstallPlan uninstallChanges(const DetectedProject& project, TextLayer& layer, std::string_view root,
                               const std::optional<InstallRecord>& record, PBXProjectCache& projects) const;
  // Root-relative paths of the files the install created, by the record.
  static std::vector<std::string> createdFiles(const DetectedProject& project, const std::optional<InstallRecord>& record,
                                               const TextLayer& layer, std::string_view root);
  // Whether another app module of the Gradle project still declares the library.
  bool othersStillUse(const DetectedProject& project, const TextLayer& layer, std::string_view root) const;
  // Detection's own rules for a Gradle project's application modules, run
  // over the file system given.
  static std::vector<std::string> appModules(const std::string& projectFolder, const InstallerFileSystem& fs,
                                             std::string_view root);
  static bool isAppModule(const std::string& module, const std::string& projectFolder, const InstallerFileSystem& fs,
                          std::string_view root);
  // The status by kind before the probe plan; never throws.
  InstallStatus kindStatus(const DetectedProject& project, const TextLayer& layer, std::string_view root,
                           PBXProjectCache& projects) const;

  // ---- Texts ----

  static std::string generatorSentence(DetectedProject::Generator generator);
  static std::string generatedProjectNote(const DetectedProject& project);
  static std::string projectYAMLNote(std::string_view name, const std::vector<std::string>& configurations);
  static std::string leftBehindNote(std::string_view path);
  static constexpr std::string_view noXcodeProject = "No Xcode project found.";
  static constexpr std::string_view flutterPlistItem = "ios/Runner/Info.plist: the Local Network and microphone texts.";
};

}  // namespace Kestrel
