#pragma once
// One app project found under the folder the developer chose, as detection
// describes it to the installers and the host, which keeps it as JSON.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "KestrelCore/Install/InstallRecord.hpp"
#include "KestrelCore/Installers/ReactNative/ReactNativeInstaller.hpp"
#include "KestrelProtocol/Support/EnumText.hpp"
#include "KestrelProtocol/Support/Record.hpp"

namespace Kestrel {

struct DetectedProject {
  enum class Kind { swiftUI, uiKit, xcode, reactNative, expo, android, flutter };
  // The tool that generates the Xcode project from a spec file.
  enum class Generator { xcodegen, tuist };

  Kind kind = Kind::xcode;
  std::string name;
  std::string directory;  // relative to the root, "." for the root itself
  std::optional<std::string> xcodeProject;
  std::optional<std::string> xcodeWorkspace;
  std::optional<std::string> androidProject;  // the folder of the settings script
  std::optional<std::string> androidModule;   // a folder path, "app" or "feature/phone"
  std::optional<ReactNativeInstaller::PackageManager> packageManager;
  bool hasIOSFolder = false;
  bool hasAndroidFolder = false;
  std::optional<Generator> generator;

  InstallerKind installer() const { return installer(kind); }

  static std::string_view displayName(Kind kind);
  static InstallerKind installer(Kind kind);
  // Which projects the host offers first when they lie equally deep:
  // JavaScript and Flutter apps (0) hold their native sides, Xcode apps (1)
  // come before Gradle ones (2).
  static int rankingGroup(Kind kind);

  static std::string_view displayName(Generator generator);
  static std::string_view specFile(Generator generator);
  // Shown to the developer, never run.
  static std::string_view command(Generator generator);

  KESTREL_RECORD(DetectedProject)
};

template <>
struct EnumText<DetectedProject::Kind> {
  static constexpr std::string_view typeName = "DetectedProject.Kind";
  static constexpr std::array<std::string_view, 7> raw = {"swiftUI", "uiKit",   "xcode",  "reactNative",
                                                          "expo",    "android", "flutter"};
};

template <>
struct EnumText<DetectedProject::Generator> {
  static constexpr std::string_view typeName = "DetectedProject.Generator";
  static constexpr std::array<std::string_view, 2> raw = {"xcodegen", "tuist"};
};

}  // namespace Kestrel
