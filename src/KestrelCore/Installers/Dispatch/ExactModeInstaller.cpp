/*
 * Routes install, uninstall and status for a detected project to the installer for its kind. Xcode
 * kinds go to XcodeInstaller. React Native and Expo go to the React Native installer plus Pods
 * linker-flag and config-entry plans, Android goes to AndroidInstaller, and Flutter goes to the
 * Flutter installer plus an iOS plist edit and Pods linker flags. Each public entry wraps the
 * caller's file system in a TextLayer and builds a raw plan while a PBXProjectCache shares parses
 * between steps. The cache is freed before InstallerApplier::prepare finishes the plan against the
 * same layer. Status runs the kind check first and plans an install as a probe only when that
 * check reports partial.
 */
#include "KestrelCore/Installers/Dispatch/ExactModeInstaller.hpp"

#include <algorithm>
#include <memory>

#include "KestrelCore/Install/InstallerApplier.hpp"
#include "KestrelCore/Install/InstallerError.hpp"
#include "KestrelCore/Install/InstallerPath.hpp"
#include "KestrelCore/Installers/Android/AndroidInstaller.hpp"
#include "KestrelCore/Installers/Flutter/FlutterIOSInstaller.hpp"
#include "KestrelCore/Installers/Xcode/PodsLinkerFlags.hpp"
#include "KestrelCore/Installers/Xcode/XcodeInstaller.hpp"
#include "KestrelCore/ProjectDetection/ProjectDetector.hpp"

namespace Kestrel {

namespace {

using Kind = DetectedProject::Kind;

// These are the kinds planned directly against an Xcode project. React Native, Expo and Flutter
// reach their Xcode project only through iosProject.
bool isXcodeKind(Kind kind) { return kind == Kind::swiftUI || kind == Kind::uiKit || kind == Kind::xcode; }

// The layer wraps the caller's file system without owning it: the call
// outlives the layer.
std::unique_ptr<TextLayer> dispatchLayer(InstallerFileSystem& fs) {
  // The no-op deleter makes the shared_ptr non-owning, so the layer must be destroyed before fs.
  // Every caller keeps the layer in a local of the call that received fs.
  return std::make_unique<TextLayer>(std::shared_ptr<InstallerFileSystem>(&fs, [](InstallerFileSystem*) {}));
}

// The closure copies root, so the string_view may point at a temporary. It holds the layer by
// reference, so the layer must outlive the returned reader.
XcodeBuildNature::ReadFile dispatchReader(const InstallerFileSystem& layer, std::string_view root) {
  return [&layer, root = std::string(root)](const std::string& path) { return InstallerPath::read(path, layer, root); };
}

// The Gradle root falls back to the project directory when no separate Android folder was
// detected, and the module name defaults to "app".
std::string gradleFolder(const DetectedProject& project) { return project.androidProject.value_or(project.directory); }
std::string gradleModule(const DetectedProject& project) { return project.androidModule.value_or("app"); }

// Builds the path of the pbxproj file inside the given .xcodeproj bundle path.
std::string pbxprojPath(std::string_view xcodeProject) { return InstallerPath::join(xcodeProject, "project.pbxproj"); }

}  // namespace

// Options set explicitly in android take precedence; otherwise the defaults carry sdkVersion and
// the built-in repository.
AndroidInstallOptions ExactModeInstaller::defaultAndroidOptions() const {
  if (android) return *android;
  return {.version = sdkVersion,
          .group = "dev.marrowfen",
          .artifact = "quibo-android",
          .catalogVersionKey = "quibo",
          .catalogLibraryKey = "quibo-android",
          .repository = AndroidRepository::quibo()};
}

FlutterInstaller ExactModeInstaller::flutterInstaller() const {
  // A set flutterSource wins; otherwise the package source comes from the userDefaults and
  // environment override.
  return FlutterInstaller(sdkVersion, flutterSource ? flutterSource : FlutterPackageSource::override(userDefaults, environment));
}

std::optional<ExactModeInstaller::IOSProject> ExactModeInstaller::iosProject(const DetectedProject& project,
                                                                             const TextLayer& layer,
                                                                             std::string_view root) {
  // Only hybrid kinds get an iOS side here; pure Xcode kinds are planned directly. A missing
  // project or unreadable pbxproj yields nullopt, so callers skip the iOS steps instead of
  // failing.
  if (project.kind != Kind::reactNative && project.kind != Kind::expo && project.kind != Kind::flutter) return std::nullopt;
  if (!project.xcodeProject) return std::nullopt;
  std::optional<std::string> text = InstallerPath::read(pbxprojPath(*project.xcodeProject), layer, root);
  if (!text) return std::nullopt;
  // The result pairs the .xcodeproj path with its pbxproj text, which later Pods and configuration
  // steps parse through the shared cache.
  return std::make_pair(*project.xcodeProject, std::move(*text));
}

// ---- Texts ----

std::string ExactModeInstaller::generatorSentence(DetectedProject::Generator generator) {
  // This is the error text for an Xcode kind that has a known project generator but no .xcodeproj
  // on disk yet.
  return "This app is written by " + std::string(DetectedProject::displayName(generator)) + " from " +
         std::string(DetectedProject::specFile(generator)) + " and has no Xcode project yet. Run " +
         std::string(DetectedProject::command(generator)) + " once, then add QUIBO again.";
}

std::string ExactModeInstaller::generatedProjectNote(const DetectedProject& project) {
  // Precondition: project.generator is set. The only caller checks it before calling.
  const DetectedProject::Generator generator = *project.generator;
  return std::string(DetectedProject::displayName(generator)) + " writes this project from " +
         InstallerPath::join(project.directory, DetectedProject::specFile(generator)) +
         ", so what QUIBO changes here is lost the next time you run " +
         std::string(DetectedProject::command(generator)) +
         ". It works until then. To keep it, add the KestrelKit package (" +
         std::string(XcodeInstallOptions::packageURL) +
         ") to " + std::string(DetectedProject::specFile(generator)) +
         " and link it in your Debug configuration only (Other Linker Flags: -ObjC -framework KestrelKit).";
}

std::string ExactModeInstaller::projectYAMLNote(std::string_view name, const std::vector<std::string>& configurations) {
  // Each entry pairs an indent width in spaces with the text of one line.
  std::vector<std::pair<int, std::string>> lines = {
      {0,
       "For project.yml (this shape builds KestrelKit with the app and links it in Debug only, as QUIBO does; the "
       "dependency and link lines were checked with XcodeGen):"},
      {0, ""},
      {4, "packages:"},
      {6, "KestrelKit:"},
      {8, "url: " + std::string(XcodeInstallOptions::packageURL)},
      {8, "from: 0.1.0"},
      {4, "targets:"},
      {6, std::string(name) + ":"},
      {8, "dependencies:"},
      {10, "- package: KestrelKit"},
      {12, "link: false"},
      {8, "settings:"},
      {10, "configs:"},
  };
  // Each configuration adds two lines. With {"Debug", "Staging"} the result is "Debug:" at 12
  // spaces, the flags line at 14, then the same pair for "Staging". An empty list would end at
  // "configs:", which is why the caller substitutes "Debug".
  for (const std::string& configuration : configurations) {
    lines.emplace_back(12, configuration + ":");
    lines.emplace_back(14, "OTHER_LDFLAGS: [$(inherited), -ObjC, -framework, KestrelKit]");
  }
  std::string note;
  // Lines are joined with '\n' between them, so the note has no trailing newline.
  for (std::size_t index = 0; index < lines.size(); ++index) {
    if (index > 0) note += '\n';
    note += std::string(static_cast<std::size_t>(lines[index].first), ' ') + lines[index].second;
  }
  return note;
}

std::string ExactModeInstaller::leftBehindNote(std::string_view path) {
  return "QUIBO left " + std::string(path) +
         ": QUIBO made it, but can't read it now (it isn't UTF-8 text, or its permissions changed). Delete it by hand "
         "if you don't want it.";
}

// ---- Install ----

InstallPlan ExactModeInstaller::plan(const DetectedProject& project, InstallerFileSystem& fs,
                                     std::string_view root) const {
  // The layer lives for the whole call so that prepare sees the same layered view the steps read.
  std::unique_ptr<TextLayer> layer = dispatchLayer(fs);
  InstallPlan unfinished;
  {
    // The steps' parses are freed with the steps, before plan finishing.
    PBXProjectCache projects;
    // Keeping the cache in an inner block destroys the parsed projects before prepare runs.
    unfinished = installChanges(project, *layer, root, projects);
  }
  // prepare completes the raw plan against root and the layer; it can also set blockedMessage,
  // which uninstallPlan and status check.
  return InstallerApplier::prepare(unfinished, root, *layer);
}

InstallPlan ExactModeInstaller::installChanges(const DetectedProject& project, TextLayer& layer, std::string_view root,
                                               PBXProjectCache& projects) const {
  // All reads in this dispatch go through the layer, relative to root.
  const XcodeBuildNature::ReadFile read = dispatchReader(layer, root);
  if (isXcodeKind(project.kind)) {
    if (!project.xcodeProject) {
      // A detected generator gets a message naming the command to run; otherwise the generic
      // no-project text is used.
      throw InstallerError::unsupported(project.generator ? generatorSentence(*project.generator)
                                                          : std::string(noXcodeProject));
    }
    const std::string path = pbxprojPath(*project.xcodeProject);
    const std::optional<std::string> pbxproj = read(path);
    // An Xcode kind with an unreadable pbxproj is an error here, while kindStatus treats the same
    // case as not installed.
    if (!pbxproj) throw InstallerError::unreadable(path);
    // Passing the cache lets the later debugConfigurations call reuse this parse of the same
    // pbxproj.
    InstallPlan result = XcodeInstaller(xcode).plan(*project.xcodeProject, *pbxproj, read, projects);
    // The generator notes appear only when the plan changes something. The generated-project note
    // goes first, and for XcodeGen the YAML note goes at index 1, directly after it.
    if (project.generator && !result.changes.empty()) {
      result.notes.insert(result.notes.begin(), generatedProjectNote(project));
      if (*project.generator == DetectedProject::Generator::xcodegen) {
        std::vector<std::string> names =
            ReactNativeInstaller::debugConfigurations(*project.xcodeProject, *pbxproj, read, projects);
        // If no Debug configurations are found, the YAML note falls back to a single "Debug"
        // entry.
        if (names.empty()) names = {"Debug"};
        result.notes.insert(result.notes.begin() + 1, projectYAMLNote(project.name, names));
      }
    }
    return result;
  }
  switch (project.kind) {
    case Kind::reactNative:
    case Kind::expo: {
      // The snapshot is read once and feeds the JavaScript plan. The Pods fix and the config entry
      // are then merged onto it in that order.
      const ReactNativeInstaller::Project snapshot =
          ReactNativeInstaller::project(project.directory, layer, root, projects);
      InstallPlan result = reactNative.plan(snapshot, read);
      const auto ios = iosProject(project, layer, root);
      if (ios) {
        // plan yields nothing when the Pods linker flags need no change, so nothing is merged.
        if (auto fix = PodsLinkerFlags::plan(ios->first, ios->second, read, InstallerKind::reactNative, projects)) {
          result = result.merging(*fix);
        }
      }
      // configEntryPlan returns nullopt without an iOS project, so a plain JavaScript project gets
      // no config entry.
      if (auto entry = configEntryPlan(project, ios, layer, root, projects)) result = result.merging(*entry);
      return result;
    }
    case Kind::android: {
      const AndroidInstaller::Files files =
          AndroidInstaller::files(gradleFolder(project), gradleModule(project), layer, root);
      // The Android plan works from the located build files alone, using the explicit or default
      // options.
      return AndroidInstaller(defaultAndroidOptions()).plan(files);
    }
    case Kind::flutter: {
      const std::string pubspecPath = InstallerPath::join(project.directory, "pubspec.yaml");
      const std::optional<std::string> pubspec = read(pubspecPath);
      // A Flutter project must have a readable pubspec.yaml; otherwise planning fails.
      if (!pubspec) throw InstallerError::unreadable(pubspecPath);
      // The root is copied so that the listing and directory lambdas capture a stable string.
      const std::string rootText(root);
      const std::vector<FlutterInstaller::Entry> entries = FlutterInstaller::entryFiles(
          project.directory, [&](const std::string& path) { return InstallerPath::list(path, layer, rootText); },
          [&](const std::string& path) { return InstallerPath::isDirectory(path, layer, rootText); }, read);
      InstallPlan result = flutterInstaller().plan(pubspecPath, *pubspec, entries);
      // Without an iOS folder, the plist edit and Pods steps are skipped entirely.
      if (!project.hasIOSFolder) return result;
      const std::string plistPath = InstallerPath::join(project.directory, FlutterIOSInstaller::plistRelativePath);
      // The plist text may be absent; FlutterIOSInstaller receives it as is and decides what that
      // means.
      const FlutterIOSInstaller::Edit edit = FlutterIOSInstaller(flutterIOSOptions()).plan(plistPath, read(plistPath));
      // The plist edit is wrapped in its own Flutter sub-plan, so merging combines its summary,
      // notes and record with the Dart plan.
      InstallPlan sub{.kind = InstallerKind::flutter,
                      .action = InstallPlan::Action::install,
                      .summary = edit.summary,
                      .workingDirectory = ".",
                      .notes = edit.notes,
                      .record = InstallRecord{.kind = InstallerKind::flutter, .version = 1}};
      if (edit.change) sub.changes.push_back(*edit.change);
      // The recorded plist edit is what uninstallChanges later finds by path to undo exactly this
      // edit.
      if (edit.record) sub.record->plists.push_back(*edit.record);
      result = result.merging(sub);
      if (auto ios = iosProject(project, layer, root)) {
        if (auto fix = PodsLinkerFlags::plan(ios->first, ios->second, read, InstallerKind::flutter, projects)) {
          result = result.merging(*fix);
        }
      }
      return result;
    }
    default:
      break;
  }
  // Kinds with no case here fail with the same message as an Xcode kind without a project.
  throw InstallerError::unsupported(std::string(noXcodeProject));
}

std::optional<InstallPlan> ExactModeInstaller::configEntryPlan(const DetectedProject& project,
                                                               const std::optional<IOSProject>& ios,
                                                               const TextLayer& layer, std::string_view root,
                                                               PBXProjectCache& projects) {
  // Without an iOS project there are no Debug configurations to name, so there is no entry plan.
  if (!ios) return std::nullopt;
  const XcodeBuildNature::ReadFile read = dispatchReader(layer, root);
  const std::vector<std::string> names =
      ReactNativeInstaller::debugConfigurations(ios->first, ios->second, read, projects);
  const std::string configPath = InstallerPath::join(project.directory, ReactNativeInstaller::configFileName);
  // The config file may be missing; configEntry receives nullopt and decides whether to create it.
  return ReactNativeInstaller::configEntry(project.directory, names, read(configPath));
}

// ---- Removal ----

InstallPlan ExactModeInstaller::uninstallPlan(const DetectedProject& project, InstallerFileSystem& fs,
                                              std::string_view root,
                                              const std::optional<InstallRecord>& record) const {
  // This follows the same scoping as plan: the cache is freed before prepare and the layer lives
  // until the end.
  std::unique_ptr<TextLayer> layer = dispatchLayer(fs);
  InstallPlan unfinished;
  {
    PBXProjectCache projects;
    unfinished = uninstallChanges(project, *layer, root, record, projects);
  }
  InstallPlan finished = InstallerApplier::prepare(unfinished, root, *layer);
  // A blocked plan is returned at once, without the left-behind check.
  if (finished.blockedMessage) return finished;
  // A file install created is reported as left behind only when it still exists, is not a
  // directory, and cannot be read. These checks go through fs directly, using the path joined to
  // root.
  for (const std::string& path : createdFiles(project, record, *layer, root)) {
    const std::string full = InstallerPath::join(root, path);
    if (fs.exists(full) && !fs.read(full) && !fs.isDirectory(full)) {
      finished.leftBehind.push_back(path);
      finished.notes.push_back(leftBehindNote(path));
    }
  }
  return finished;
}

std::vector<std::string> ExactModeInstaller::createdFiles(const DetectedProject& project,
                                                          const std::optional<InstallRecord>& record,
                                                          const TextLayer& layer, std::string_view root) {
  std::vector<std::string> paths;
  // With no install record, nothing is known to have been created.
  if (!record) return paths;
  std::optional<std::string> base;
  // For Xcode kinds, recorded plist paths are relative to the project folder and get joined to it.
  // For other kinds they are used as stored.
  if (isXcodeKind(project.kind) && project.xcodeProject) base = XcodeInstaller::projectFolder(*project.xcodeProject);
  for (const InstallRecord::PlistEdit& edit : record->plists) {
    if (edit.createdFile) paths.push_back(base ? InstallerPath::join(*base, edit.path) : edit.path);
  }
  if (hasMarker(record, ReactNativeInstaller::createdConfigMarker)) {
    paths.push_back(InstallerPath::join(project.directory, ReactNativeInstaller::configFileName));
  }
  // The debug manifest path is found again from the current module layout, since the marker alone
  // holds no path.
  if (hasMarker(record, "created:debugManifest")) {
    try {
      const AndroidInstaller::Files files =
          AndroidInstaller::files(gradleFolder(project), gradleModule(project), layer, root);
      // The path is added only if the located files name a debug manifest.
      if (files.debugManifestPath) paths.push_back(*files.debugManifestPath);
    } catch (const InstallerError&) {
      // A module that can no longer be located names no manifest.
    }
  }
  return paths;
}

InstallPlan ExactModeInstaller::uninstallChanges(const DetectedProject& project, TextLayer& layer,
                                                 std::string_view root, const std::optional<InstallRecord>& record,
                                                 PBXProjectCache& projects) const {
  // This mirrors installChanges kind by kind, but uses the install record to decide what to take
  // back.
  const XcodeBuildNature::ReadFile read = dispatchReader(layer, root);
  if (isXcodeKind(project.kind)) {
    // Unlike install, a missing Xcode project gets the generic message even when a generator is
    // known.
    if (!project.xcodeProject) throw InstallerError::unsupported(std::string(noXcodeProject));
    const std::string path = pbxprojPath(*project.xcodeProject);
    const std::optional<std::string> pbxproj = read(path);
    if (!pbxproj) throw InstallerError::unreadable(path);
    return XcodeInstaller(xcode).uninstallPlan(*project.xcodeProject, *pbxproj, read, record, projects);
  }
  switch (project.kind) {
    case Kind::reactNative:
    case Kind::expo: {
      const ReactNativeInstaller::Project snapshot =
          ReactNativeInstaller::project(project.directory, layer, root, projects);
      InstallPlan result = ReactNativeInstaller::uninstallPlan(snapshot, record, read);
      if (auto ios = iosProject(project, layer, root)) {
        // The Pods undo works from the record and the current pbxproj text rather than re-planning
        // the fix.
        if (auto undo = PodsLinkerFlags::undo(ios->first, ios->second, record, InstallerKind::reactNative, projects)) {
          result = result.merging(*undo);
        }
      }
      const std::string configPath = InstallerPath::join(project.directory, ReactNativeInstaller::configFileName);
      // The config file text may be absent; removeConfigEntry decides from it and the record
      // whether there is anything to remove.
      if (auto removal = ReactNativeInstaller::removeConfigEntry(project.directory, read(configPath), record)) {
        result = result.merging(*removal);
      }
      return result;
    }
    case Kind::android: {
      AndroidInstaller::Files files = AndroidInstaller::files(gradleFolder(project), gradleModule(project), layer, root);
      // othersStillUse reports whether any other app module still declares the dependency, and the
      // Android uninstall plan receives that result.
      files.othersStillUse = othersStillUse(project, layer, root);
      return AndroidInstaller(defaultAndroidOptions()).uninstallPlan(files, record);
    }
    case Kind::flutter: {
      const std::string pubspecPath = InstallerPath::join(project.directory, "pubspec.yaml");
      const std::optional<std::string> pubspec = read(pubspecPath);
      if (!pubspec) throw InstallerError::unreadable(pubspecPath);
      const std::string rootText(root);
      const std::vector<FlutterInstaller::Entry> wrapped = FlutterInstaller::wrappedFiles(
          project.directory, [&](const std::string& path) { return InstallerPath::list(path, layer, rootText); },
          [&](const std::string& path) { return InstallerPath::isDirectory(path, layer, rootText); }, read);
      InstallPlan result = flutterInstaller().uninstallPlan(pubspecPath, *pubspec, record, wrapped, false);
      if (project.hasIOSFolder) {
        const std::string plistPath = InstallerPath::join(project.directory, FlutterIOSInstaller::plistRelativePath);
        std::optional<InstallRecord::PlistEdit> edit;
        // Only the plist edit recorded under the same path is handed on, so uninstall reverts what
        // install wrote there. With no record or no match, edit stays empty.
        if (record) {
          const auto found = std::find_if(record->plists.begin(), record->plists.end(),
                                          [&](const InstallRecord::PlistEdit& each) { return each.path == plistPath; });
          if (found != record->plists.end()) edit = *found;
        }
        if (auto change = FlutterIOSInstaller(flutterIOSOptions()).uninstall(plistPath, read(plistPath), edit)) {
          // This sub-plan carries no record of its own; it only adds the plist change and a
          // summary line.
          result = result.merging({.kind = InstallerKind::flutter,
                                   .action = InstallPlan::Action::uninstall,
                                   .changes = {*change},
                                   .summary = {plistPath + ": removes what install added."},
                                   .workingDirectory = "."});
        }
      }
      if (auto ios = iosProject(project, layer, root)) {
        if (auto undo = PodsLinkerFlags::undo(ios->first, ios->second, record, InstallerKind::flutter, projects)) {
          result = result.merging(*undo);
        }
      }
      return result;
    }
    default:
      break;
  }
  throw InstallerError::unsupported(std::string(noXcodeProject));
}

std::vector<std::string> ExactModeInstaller::appModules(const std::string& projectFolder,
                                                        const InstallerFileSystem& fs, std::string_view root) {
  // This forwards to ProjectDetector with root converted to std::string and returns the modules
  // the Gradle settings include.
  return ProjectDetector::gradleIncludes(projectFolder, std::string(root), fs);
}

bool ExactModeInstaller::isAppModule(const std::string& module, const std::string& projectFolder,
                                     const InstallerFileSystem& fs, std::string_view root) {
  // This forwards to ProjectDetector, converting root to std::string.
  return ProjectDetector::isAppModule(module, projectFolder, std::string(root), fs);
}

bool ExactModeInstaller::othersStillUse(const DetectedProject& project, const TextLayer& layer,
                                        std::string_view root) const {
  // The same folder and module defaults as the uninstall plan keep the module being removed
  // excluded.
  const std::string folder = gradleFolder(project);
  const std::string module = gradleModule(project);
  const AndroidInstaller planner(defaultAndroidOptions());
  // For example, with modules app and wear and the module "app" being uninstalled, only wear is
  // checked. The first other module whose build file still declares the dependency returns true.
  for (const std::string& other : appModules(folder, layer, root)) {
    if (other == module) continue;
    try {
      const AndroidInstaller::Files files = AndroidInstaller::files(folder, other, layer, root);
      if (!planner.findDeclarations(files.buildFile).empty()) return true;
    } catch (const InstallerError&) {
      // A module without a readable build script declares nothing.
    }
  }
  return false;
}

// ---- Status ----

InstallStatus ExactModeInstaller::status(const DetectedProject& project, InstallerFileSystem& fs,
                                         std::string_view root) const {
  // The probe reads through a fresh layer, but the texts it parses are the
  // ones the status by kind parsed, so it shares their parses.
  PBXProjectCache projects;
  // This initial value is always overwritten by kindStatus.
  InstallStatus byKind = InstallStatus::notInstalled();
  {
    std::unique_ptr<TextLayer> layer = dispatchLayer(fs);
    // The layer is destroyed at the end of the block, while the cache outlives it for the probe.
    byKind = kindStatus(project, *layer, root, projects);
  }
  // Only a partial status can turn into blocked; every other state is returned unchanged.
  if (byKind.state != InstallStatus::State::partial) return byKind;
  try {
    std::unique_ptr<TextLayer> layer = dispatchLayer(fs);
    // The probe plans a full install so that prepare can tell whether finishing it would be
    // blocked.
    InstallPlan unfinished = installChanges(project, *layer, root, projects);
    // Large trees are freed before plan finishing's diffs want the memory.
    projects = PBXProjectCache();
    const InstallPlan probe = InstallerApplier::prepare(unfinished, root, *layer);
    // A blocked probe replaces the partial status with its message.
    if (probe.blockedMessage) return InstallStatus::blocked(*probe.blockedMessage);
  } catch (...) {
    // A probe that cannot be planned says nothing about being blocked.
  }
  return byKind;
}

InstallStatus ExactModeInstaller::kindStatus(const DetectedProject& project, const TextLayer& layer,
                                             std::string_view root, PBXProjectCache& projects) const {
  try {
    const XcodeBuildNature::ReadFile read = dispatchReader(layer, root);
    if (isXcodeKind(project.kind)) {
      // A missing or unreadable Xcode project reads as not installed rather than as an error.
      if (!project.xcodeProject) return InstallStatus::notInstalled();
      const std::optional<std::string> pbxproj = read(pbxprojPath(*project.xcodeProject));
      if (!pbxproj) return InstallStatus::notInstalled();
      return XcodeInstaller(xcode).status(*project.xcodeProject, *pbxproj, read, projects);
    }
    switch (project.kind) {
      case Kind::reactNative:
      case Kind::expo: {
        const ReactNativeInstaller::Project snapshot =
            ReactNativeInstaller::project(project.directory, layer, root, projects);
        InstallStatus javascript = reactNative.status(snapshot, read);
        // JavaScript setup that is not fully installed decides the status alone; the iOS checks
        // refine only an installed result.
        if (javascript.state != InstallStatus::State::installed) return javascript;
        const auto ios = iosProject(project, layer, root);
        if (ios) {
          // A pending Pods linker-flag fix is checked first and turns the status into partial with
          // the fix's summary.
          if (auto fix = PodsLinkerFlags::plan(ios->first, ios->second, read, InstallerKind::reactNative, projects)) {
            return InstallStatus::partial(fix->summary);
          }
        }
        // A config entry plan with no changes counts as done.
        if (auto entry = configEntryPlan(project, ios, layer, root, projects); entry && !entry->changes.empty()) {
          return InstallStatus::partial(entry->summary);
        }
        return InstallStatus::installed();
      }
      case Kind::android: {
        const AndroidInstaller::Files files =
            AndroidInstaller::files(gradleFolder(project), gradleModule(project), layer, root);
        return AndroidInstaller(defaultAndroidOptions()).status(files);
      }
      case Kind::flutter: {
        const std::optional<std::string> pubspec = read(InstallerPath::join(project.directory, "pubspec.yaml"));
        // A missing pubspec.yaml reads as not installed.
        if (!pubspec) return InstallStatus::notInstalled();
        const std::string rootText(root);
        const std::vector<FlutterInstaller::Entry> entries = FlutterInstaller::entryFiles(
            project.directory, [&](const std::string& path) { return InstallerPath::list(path, layer, rootText); },
            [&](const std::string& path) { return InstallerPath::isDirectory(path, layer, rootText); }, read);
        InstallStatus flutter = FlutterInstaller::status(*pubspec, entries);
        // The plist and Pods checks run only when the Dart side is installed and the project has
        // an iOS folder.
        if (flutter.state != InstallStatus::State::installed || !project.hasIOSFolder) return flutter;
        const std::optional<std::string> plist =
            read(InstallerPath::join(project.directory, FlutterIOSInstaller::plistRelativePath));
        // A missing plist is not treated as partial; only a plist that exists but is not installed
        // is.
        if (plist && FlutterIOSInstaller(flutterIOSOptions()).status(plist).state != InstallStatus::State::installed) {
          return InstallStatus::partial({std::string(flutterPlistItem)});
        }
        // The Pods linker flags are checked last; a pending fix makes the status partial with its
        // summary.
        if (auto ios = iosProject(project, layer, root)) {
          if (auto fix = PodsLinkerFlags::plan(ios->first, ios->second, read, InstallerKind::flutter, projects)) {
            return InstallStatus::partial(fix->summary);
          }
        }
        return InstallStatus::installed();
      }
      default:
        break;
    }
  } catch (...) {
    // Whatever cannot be loaded or located reads as not installed.
  }
  // This is reached both for kinds without a case and after any exception thrown while loading or
  // locating files.
  return InstallStatus::notInstalled();
}

}  // namespace Kestrel
