#pragma once
// The installer of the debug-only helper into React Native and Expo apps:
// what it reads of a project, the dependency spec's classes and the package
// managers' commands, the text operations on entry files, package.json and
// JavaScript app configs, and the plan that takes the helper out again.
//
// Texts handed to the text operations are line-feed text, as the installers'
// text layer gives them; the layer puts each file's own line ends back.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "KestrelCore/Install/InstallPlan.hpp"
#include "KestrelCore/Install/InstallRecord.hpp"
#include "KestrelCore/Install/InstallStatus.hpp"
#include "KestrelCore/Install/PBXProjectCache.hpp"
#include "KestrelProtocol/Support/EnumText.hpp"

namespace Kestrel {

class InstallerFileSystem;

class ReactNativeInstaller {
 public:
  enum class PackageManager { npm, yarn, pnpm, bun };

  // Where a dependency spec points.
  struct Source {
    enum class Kind { npmRange, release, other, missing };
    Kind kind = Kind::missing;
    // The trimmed spec (npmRange, other), the release tag (release), empty
    // for missing.
    std::string payload;

    friend bool operator==(const Source&, const Source&) = default;
  };

  // What the installer reads of one project folder, once per operation.
  struct Project {
    std::string directory;  // relative to the scanned root, "." for the root
    std::string packageJSON;
    // Lockfile names, and "pnpm-workspace.yaml", of the folder and of every
    // folder above it up to the root.
    std::set<std::string, std::less<>> lockfileNames;
    bool autoInstallerAvailable = false;
    // Relative to `directory`, each beginning "ios/".
    std::vector<std::string> iosInfoPlists;
    bool hasPodfile = false;
    // Info.plist paths the app targets name that lead outside the project
    // folder, relative to it (an absolute one as it stands); never read.
    std::vector<std::string> outsideInfoPlists;

    friend bool operator==(const Project&, const Project&) = default;
  };

  // A file's text by its path relative to the scanned root; none when it is
  // missing or unreadable.
  using ReadFile = std::function<std::optional<std::string>(const std::string& path)>;
  // Whether a file exists, by its path relative to the project folder.
  using Exists = std::function<bool(const std::string& path)>;
  using Command = InstallPlan::Command;

  // A text operation's outcome: whether it changed anything, and the text.
  struct Edited {
    bool changed = false;
    std::string text;

    friend bool operator==(const Edited&, const Edited&) = default;
  };

  explicit ReactNativeInstaller(std::string spec) : packageSpec(std::move(spec)) {}

  // The dependency spec an install puts into the project.
  std::string packageSpec;

  static constexpr std::string_view packageName = "quibo-react-native";
  // The helper's repository on its source-hosting service.
  static constexpr std::string_view repository = "quibo-dev/quibo-react-native";
  // The source-hosting service's base address: a product setting, kept here
  // alone, from which both the release pattern and the release address come.
  static constexpr std::string_view sourceHostingBase = "https://github.com/";
  // The helper release this build of the installer goes with.
  static constexpr std::string_view helperVersion = "0.1.8";
  // A file holding this anywhere already loads the helper.
  static constexpr std::string_view marker = "quibo-react-native/auto";
  // Loads the helper in debug builds only, so release builds never carry it.
  static constexpr std::string_view importLine = "if (__DEV__) require('quibo-react-native/auto');";
  // With the marker, what tells a wrapper entry file the install wrote.
  static constexpr std::string_view wrapperMark = "Added by QUIBO";
  static constexpr std::string_view createdPluginsMarker = "app.json:createdPlugins";

  // ---- Dependencies and package managers ----

  // package.json's "dependencies" object with every entry of its
  // "devDependencies" object put over it; either may be missing or of
  // another type, which counts as empty. Always an object.
  static nlohmann::json dependencies(const nlohmann::json& packageJSON);
  // Whether the merged dependencies name "react-native" or "expo".
  static bool usesReactNative(const nlohmann::json& packageJSON);
  static bool isReactNative(const nlohmann::json& packageJSON) { return usesReactNative(packageJSON); }
  // Whether the merged dependencies name "expo".
  static bool isExpo(const nlohmann::json& packageJSON);

  // The manager a "packageManager" field names ("pnpm", or "pnpm@9.1.0", in
  // any case) wins over the lockfiles; among these, bun's come first, then
  // pnpm's, then yarn's; npm when nothing decides, so package-lock.json need
  // not be looked for.
  static PackageManager packageManager(const std::set<std::string, std::less<>>& lockfileNames,
                                       const std::optional<std::string>& packageManagerField);
  static PackageManager detectPackageManager(const std::set<std::string, std::less<>>& files,
                                             const std::optional<std::string>& packageManagerField) {
    return packageManager(files, packageManagerField);
  }

  // The manager's add command for the specs, with its dev flag when `dev`.
  static Command addCommand(PackageManager manager, const std::vector<std::string>& specs, bool dev);
  static Command removeCommand(PackageManager manager, const std::vector<std::string>& names);
  static std::string_view devFlag(PackageManager manager) noexcept;
  // Expo's install command for the specs, handing the manager its dev flag.
  static Command expoAddCommand(PackageManager manager, const std::vector<std::string>& specs);
  // The dev-dependency install of one spec, and what to run when it fails:
  // npm refuses peer-dependency conflicts other managers only warn about,
  // so npm alone gets a retry that accepts them.
  struct InstallCommand {
    Command command;
    std::optional<Command> retry;

    friend bool operator==(const InstallCommand&, const InstallCommand&) = default;
  };
  static InstallCommand installCommand(PackageManager manager, const std::string& spec);

  // ---- The project and the helper's source ----

  // Reads the project in `directory` (relative to `root`). Throws
  // InstallerError::unreadable, and reads nothing else, when its
  // package.json cannot be read; every other missing or unreadable file or
  // folder counts as absent.
  static Project project(std::string_view directory, const InstallerFileSystem& fs, std::string_view root);
  // The same, parsing the iOS project files through the call's cache.
  static Project project(std::string_view directory, const InstallerFileSystem& fs, std::string_view root,
                         PBXProjectCache& projects);
  // The iOS app's Info.plist files, relative to the project folder, for the
  // iOS folder `iosFolder` (relative to `root`; the project folder and
  // "ios"): those the app targets name, else the one of the folder matching
  // the Xcode project's name.
  static std::vector<std::string> iosInfoPlists(std::string_view iosFolder, const InstallerFileSystem& fs,
                                                std::string_view root);
  // With `outside`, the paths the targets name outside the project folder
  // are added to it.
  static std::vector<std::string> iosInfoPlists(std::string_view iosFolder, const InstallerFileSystem& fs,
                                                std::string_view root, PBXProjectCache& projects,
                                                std::vector<std::string>* outside = nullptr);
  // The top-level object; throws InstallerError::parse with "package.json
  // isn't valid JSON" for anything else.
  static nlohmann::json parsePackageJSON(std::string_view text);

  static Source source(const std::optional<std::string>& spec);
  // Release versions compared piece by piece, each the number its leading
  // digits make (0 without digits, or when they overflow 64 bits).
  static bool isOlder(std::string_view a, std::string_view b);
  static std::string releaseURL(std::string_view version);

  // ---- The entry file and the require line ----

  // The app's entry file relative to the project folder, or none. A "main"
  // that leads outside the project folder names no file.
  static std::optional<std::string> findEntry(const nlohmann::json& package, const Exists& exists);
  // "main" when it names a file outside the project folder (an absolute
  // path, or one that climbs out with ".."); none for any other value.
  static std::optional<std::string> outsideMain(const nlohmann::json& package);
  // "main", trimmed, when it starts the app through Expo Router.
  static std::optional<std::string> packageEntry(const nlohmann::json& package);
  // The text with every "main" entry whose value is exactly `from` set to
  // `to`, spacing kept; none when there is no such entry.
  static std::optional<std::string> settingMain(std::string_view text, std::string_view from, std::string_view to);
  // "index.js" for the wrapper entry file unless the project has one, then
  // "quibo-entry.js".
  static std::string wrapperFileName(const Exists& exists);
  // The wrapper entry file that loads the helper and then `module`; none for
  // a module name that cannot stand inside a quoted JavaScript string.
  static std::optional<std::string> wrapperSource(std::string_view module);
  // The module a wrapper the install wrote loads after the helper.
  static std::optional<std::string> wrappedModule(std::string_view text);
  // The require line put above the file's first statement; unchanged when
  // the marker is anywhere in it already.
  static Edited injectAutoImport(std::string_view text);
  // Every line holding the marker taken out.
  static Edited removeAutoImport(std::string_view text);

  // ---- JavaScript app configs and Info.plist keys ----

  // Whether the config names the plugin in quotes outside comments.
  static bool namesPlugin(std::string_view config);
  // The plugin put first into the config's one "plugins: [" list; none when
  // it is named already or there is no single such list.
  static std::optional<std::string> addExpoPlugin(std::string_view config);
  // The line listing the plugin alone taken out; none when there is none.
  static std::optional<std::string> removeExpoPlugin(std::string_view config);
  static std::vector<std::pair<std::string, std::string>> infoPlistStrings();
  static std::vector<std::pair<std::string, std::vector<std::string>>> infoPlistArrays();

  // ---- Install, status and removal ----

  // What puts the helper into the project or brings an older install up
  // to date. Throws InstallerError::parse for a package.json that is no
  // JSON object, InstallerError::unsupported for one without React Native
  // or Expo.
  InstallPlan plan(const Project& project, const ReadFile& readFile) const;
  // Whether the helper is in, and the one piece that is missing when it is
  // only partly there. Never throws.
  InstallStatus status(const Project& project, const ReadFile& readFile) const;


  // Everything that takes the helper out of the project, read from the
  // project's present files; the record says only whether the install
  // created app.json's plugins list and which Info.plist keys it added.
  // Throws InstallerError::parse for a package.json that is no JSON object.
  static InstallPlan uninstallPlan(const Project& project, const std::optional<InstallRecord>& record,
                                   const ReadFile& readFile);

  // ---- react-native.config.js ----

  static constexpr std::string_view configFileName = "react-native.config.js";
  static constexpr std::string_view createdConfigMarker = "created:react-native.config.js";

  // The iOS app targets' debug configurations of the .xcodeproj at
  // `xcodeProject` (relative to the root), each once, in file order; none
  // when the project file does not parse.
  static std::vector<std::string> debugConfigurations(std::string_view xcodeProject, std::string_view pbxproj,
                                                      const ReadFile& readFile);
  // The same, parsing through the call's cache.
  static std::vector<std::string> debugConfigurations(std::string_view xcodeProject, std::string_view pbxproj,
                                                      const ReadFile& readFile, PBXProjectCache& projects);
  // The dependencies entry that links the helper into those configurations.
  static std::string configEntryText(const std::vector<std::string>& names);
  // Autolinking links the helper into "Debug" alone: for other names, the
  // entry added to (or a new) react-native.config.js, or a note to add it
  // by hand where the file's shape is not one edited safely.
  static std::optional<InstallPlan> configEntry(std::string_view directory, const std::vector<std::string>& names,
                                                const std::optional<std::string>& existing);
  static std::optional<InstallPlan> removeConfigEntry(std::string_view directory,
                                                      const std::optional<std::string>& text,
                                                      const std::optional<InstallRecord>& record);
};

template <>
struct EnumText<ReactNativeInstaller::PackageManager> {
  static constexpr std::string_view typeName = "PackageManager";
  static constexpr std::array<std::string_view, 4> raw = {"npm", "yarn", "pnpm", "bun"};
};

}  // namespace Kestrel
