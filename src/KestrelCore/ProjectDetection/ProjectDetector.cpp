/*
 * Walks a project root breadth-first and classifies each folder it reaches. A folder can yield a
 * Flutter app, a React Native or Expo app, Xcode app projects or a generator spec, or Gradle
 * application modules, and each becomes a DetectedProject. A workspaces key or a monorepo marker
 * raises a flag. detect keeps a queue of folders, classify reads one folder's listing and returns
 * the subfolders to visit next, and a FolderView bundles the folder, root, file system and listing
 * so the helpers can read files relative to the root. Folders that hold an app are mostly not
 * entered further.
 */
#include "KestrelCore/ProjectDetection/ProjectDetector.hpp"

#include <array>
#include <memory>
#include <utility>

#include <nlohmann/json.hpp>

#include "KestrelCore/Install/InstallerPath.hpp"
#include "KestrelCore/Install/TextLayer.hpp"
#include "KestrelCore/Installers/Flutter/FlutterInstaller.hpp"
#include "KestrelCore/Installers/ReactNative/ReactNativeInstaller.hpp"
#include "KestrelProtocol/Support/CodingError.hpp"
#include "KestrelProtocol/Support/CompiledPatterns.hpp"
#include "KestrelProtocol/Support/PathText.hpp"
#include "KestrelProtocol/Support/UTF8PatternSearch.hpp"
#include "KestrelProtocol/Support/UntypedJSON.hpp"

namespace Kestrel {
namespace {

// A Flutter plugin's pubspec declares the SDK too; its plugin block tells it apart.
bool declaresPluginBlock(std::string_view pubspec) {
  // The pattern set is compiled once per process, and each thread keeps its own matchers because
  // an ICU matcher carries search state.
  static const CompiledPatterns& set =
      CompiledPatterns::make(std::array<std::string_view, 1>{R"((?m)^\s+plugin:\s*(#.*)?$)"});
  thread_local CompiledPatterns::Matchers matchers(set);
  // Only an indented "plugin:" key whose value is empty or only a comment counts, as inside a
  // flutter: block. A "plugin:" line at column 0 does not count.
  return UTF8PatternSearch::containsIndented(matchers[0], pubspec, "plugin:");
}

// Any of these entries beside a Flutter pubspec marks the folder as an app without looking inside
// lib.
constexpr std::array<std::string_view, 4> flutterAppFolders = {"ios", "android", "web", "macos"};
// These exact names are looked for in the folder and in each folder above it, and the set found
// goes to the package-manager choice.
constexpr std::array<std::string_view, 5> lockfileNames = {"bun.lockb", "bun.lock", "pnpm-lock.yaml", "yarn.lock",
                                                           "package-lock.json"};
constexpr std::array<std::string_view, 4> monorepoMarkers = {"pnpm-workspace.yaml", "lerna.json", "nx.json",
                                                             "turbo.json"};

bool hasAny(const ProjectDetector::Names& names, std::span<const std::string_view> wanted) {
  for (const std::string_view name : wanted) {
    if (names.contains(name)) return true;
  }
  return false;
}

// A folder that cannot be listed and a listing with no match both give none. `except` skips one
// exact name, such as Pods.xcodeproj. The name is returned as it appears in the listing, not
// joined to a path.
std::optional<std::string> firstEntryEndingIn(const std::optional<std::vector<std::string>>& listing,
                                              std::string_view suffix, std::string_view except = {}) {
  if (!listing) return std::nullopt;
  for (const std::string& name : *listing) {
    if (name.ends_with(suffix) && name != except) return name;
  }
  return std::nullopt;
}

// "a/b/c" gives "a/b", while "a" and "/a" both give ".".
std::string parentFolder(std::string_view dir) {
  const std::size_t slash = dir.rfind('/');
  if (slash == std::string_view::npos || slash == 0) return ".";
  return std::string(dir.substr(0, slash));
}

// The root itself is named after the last component of the root path, or "App" when that component
// is empty.
std::string folderDisplayName(const std::string& dir, const std::string& root) {
  if (dir == ".") {
    const std::string_view last = PathText::lastComponent(root);
    return last.empty() ? "App" : std::string(last);
  }
  return std::string(PathText::lastComponent(dir));
}

// The top-level object of a package.json; anything else is no signal.
std::optional<nlohmann::json> packageObject(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  try {
    nlohmann::json value = UntypedJSON::parse(*text);
    if (value.is_object()) return value;
  } catch (const DecodingError&) {
  }
  return std::nullopt;
}

// Holds references into classify's locals, so it must not outlive that call. names is the listing
// as a set for lookups, while listing keeps the file system's order for the first-match scans.
struct FolderView {
  const std::string& dir;
  const std::string& root;
  const InstallerFileSystem& fs;
  const std::vector<std::string>& listing;
  ProjectDetector::Names names;

  // Paths are joined as root/dir/name, and dir is relative to the root.
  std::optional<std::string> read(std::string_view name) const {
    return fs.read(InstallerPath::join(root, InstallerPath::join(dir, name)));
  }
  std::optional<std::vector<std::string>> listSub(std::string_view name) const {
    return fs.list(InstallerPath::join(root, InstallerPath::join(dir, name)));
  }
};

// The pubspec must declare the Flutter SDK and have no plugin block. After that, a platform folder
// beside it, or a lib file such as "main_dev.dart", makes the folder an app.
bool isFlutterApp(const FolderView& folder, std::string_view pubspec) {
  if (!FlutterInstaller::declaresFlutterSDK(pubspec) || declaresPluginBlock(pubspec)) return false;
  if (hasAny(folder.names, flutterAppFolders)) return true;
  const auto lib = folder.listSub("lib");
  if (!lib) return false;
  for (const std::string& name : *lib) {
    if (name.starts_with("main") && name.ends_with(".dart")) return true;
  }
  return false;
}

// The Android side of a Flutter or JavaScript app: its Gradle folder and the
// first application module there.
void addAndroidSide(DetectedProject& project, const FolderView& folder) {
  // androidProject is set even when no application module is found; androidModule is then left
  // unset.
  if (!folder.names.contains("android")) return;
  const std::string android = InstallerPath::join(folder.dir, "android");
  project.androidProject = android;
  const std::vector<std::string> modules = ProjectDetector::gradleIncludes(android, folder.root, folder.fs);
  // gradleIncludes lists "app" first when it is an application module, so "app" is chosen whenever
  // it qualifies.
  if (!modules.empty()) project.androidModule = modules.front();
}

// The lockfiles of the folder and of every folder above it up to the root,
// where a workspace keeps the one lockfile of all its packages.
std::set<std::string, std::less<>> lockfilesUpToRoot(const FolderView& folder) {
  std::set<std::string, std::less<>> found;
  const auto collect = [&found](const std::vector<std::string>& listing) {
    for (const std::string& name : listing) {
      for (const std::string_view lockfile : lockfileNames) {
        if (name == lockfile) found.insert(name);
      }
    }
  };
  collect(folder.listing);
  // The root, or an empty dir, has no parents to climb.
  if (folder.dir == "." || folder.dir.empty()) return found;
  std::string current = folder.dir;
  // Climbs from "a/b" to "a" to ".", collecting each listing, the root's included. Parents that
  // cannot be listed add nothing.
  while (true) {
    const std::string parent = parentFolder(current);
    if (const auto listing = folder.fs.list(InstallerPath::join(folder.root, parent))) collect(*listing);
    if (parent == "." || parent == current) break;
    current = parent;
  }
  return found;
}

DetectedProject javaScriptApp(const FolderView& folder, const nlohmann::json& package, const std::string& displayName) {
  DetectedProject project;
  // The kind is Expo when "expo" is among the dependencies ReactNativeInstaller reads from the
  // package, and React Native otherwise.
  project.kind = ReactNativeInstaller::dependencies(package).contains("expo") ? DetectedProject::Kind::expo
                                                                                : DetectedProject::Kind::reactNative;
  project.name = UntypedJSON::stringMember(package, "name").value_or(displayName);
  project.directory = folder.dir;
  // The lockfiles found up to the root and the package.json packageManager field are passed
  // together to ReactNativeInstaller, which makes the choice.
  project.packageManager = ReactNativeInstaller::packageManager(lockfilesUpToRoot(folder),
                                                                UntypedJSON::stringMember(package, "packageManager"));
  project.hasIOSFolder = folder.names.contains("ios");
  project.hasAndroidFolder = folder.names.contains("android");
  if (project.hasIOSFolder) {
    const std::string ios = InstallerPath::join(folder.dir, "ios");
    project.xcodeProject = ProjectDetector::xcodeProjects(ios, folder.root, folder.fs);
    if (const auto workspace = firstEntryEndingIn(folder.listSub("ios"), ".xcworkspace")) {
      project.xcodeWorkspace = InstallerPath::join(ios, *workspace);
    }
  }
  addAndroidSide(project, folder);
  return project;
}

// Xcode app projects and a generator spec; whether an Apple project was found.
bool addAppleProjects(const FolderView& folder, const std::string& displayName, std::vector<DetectedProject>& projects) {
  // The folder's first workspace is attached to every Xcode project appended in this call.
  const auto workspace = firstEntryEndingIn(folder.listing, ".xcworkspace");
  const std::size_t before = projects.size();
  for (const std::string& name : folder.listing) {
    // Pods.xcodeproj is the CocoaPods project, not an app.
    if (!name.ends_with(".xcodeproj") || name == "Pods.xcodeproj") continue;
    const std::string projectPath = InstallerPath::join(folder.dir, name);
    const auto kind = ProjectDetector::uiStyle(projectPath, folder.root, folder.fs);
    // uiStyle gives none for a bundle that cannot be read or builds no iOS app, so such bundles
    // are skipped.
    if (!kind) continue;
    DetectedProject project;
    project.kind = *kind;
    // "MyApp.xcodeproj" gives the name "MyApp".
    project.name = name.substr(0, name.size() - std::string_view(".xcodeproj").size());
    project.directory = folder.dir;
    project.xcodeProject = projectPath;
    if (workspace) project.xcodeWorkspace = InstallerPath::join(folder.dir, *workspace);
    project.hasAndroidFolder = folder.names.contains("android");
    projects.push_back(std::move(project));
  }
  const bool appendedXcode = projects.size() > before;

  // Reads are relative to this folder, which is how generator and generatorAppSpec look up their
  // spec files.
  const ProjectDetector::FileReader read = [&folder](std::string_view name) { return folder.read(name); };
  const auto generator = ProjectDetector::generator(folder.names, read);
  if (!generator) return appendedXcode;
  // Only projects in this folder that carry a bundle and no generator yet are tagged. Since the
  // Flutter and JavaScript branches return before this point, these are the Xcode projects just
  // appended.
  for (DetectedProject& project : projects) {
    if (project.directory == folder.dir && project.xcodeProject && !project.generator) project.generator = generator;
  }
  if (appendedXcode) return true;
  // A spec whose project has not been generated yet is still an app to offer.
  if (!ProjectDetector::generatorAppSpec(*generator, read)) return false;
  DetectedProject project;
  project.kind = DetectedProject::Kind::xcode;
  project.name = displayName;
  project.directory = folder.dir;
  project.generator = generator;
  project.hasAndroidFolder = folder.names.contains("android");
  projects.push_back(std::move(project));
  return true;
}

bool addGradleProjects(const FolderView& folder, const std::string& displayName,
                       std::vector<DetectedProject>& projects) {
  // Only a folder holding a settings script counts as a Gradle project. Any Apple projects already
  // appended stay in the list.
  if (!folder.names.contains("settings.gradle") && !folder.names.contains("settings.gradle.kts")) return false;
  const std::vector<std::string> modules = ProjectDetector::gradleIncludes(folder.dir, folder.root, folder.fs);
  for (const std::string& module : modules) {
    DetectedProject project;
    project.kind = DetectedProject::Kind::android;
    // A single module keeps the folder's name; with several, each gets "Name:module", as in
    // "Shop:feature/phone".
    project.name = modules.size() == 1 ? displayName : displayName + ":" + module;
    project.directory = folder.dir;
    project.androidProject = folder.dir;
    project.androidModule = module;
    projects.push_back(std::move(project));
  }
  // A settings script with no application module returns false, so the walk still goes below that
  // folder.
  return !modules.empty();
}

// Hidden entries, skip names and project or workspace bundles are never entered. Any other entry
// is kept only when the file system reports it as a directory.
std::vector<std::string> childFolders(const FolderView& folder) {
  std::vector<std::string> children;
  for (const std::string& name : folder.listing) {
    if (name.starts_with('.') || ProjectDetector::skipNames().contains(name) || name.ends_with(".xcodeproj") ||
        name.ends_with(".xcworkspace")) {
      continue;
    }
    std::string child = InstallerPath::join(folder.dir, name);
    if (folder.fs.isDirectory(InstallerPath::join(folder.root, child))) children.push_back(std::move(child));
  }
  return children;
}

}  // namespace

const ProjectDetector::Names& ProjectDetector::skipNames() {
  static const Names names = {"node_modules", "Pods",     "build",    "Build",       "DerivedData",  ".build",
                              ".gradle",      ".dart_tool", ".git",   ".expo",       ".idea",        ".swiftpm",
                              "vendor",       "Carthage", "dist",     ".next",       "fastlane",     "out",
                              "target",       "coverage", "venv",     "__pycache__", "site-packages"};
  return names;
}

ProjectDetection ProjectDetector::detect(const std::string& root, InstallerFileSystem& fs) const {
  // The layer reads through the caller's file system without owning it, and
  // lives for this walk only.
  const TextLayer layer(std::shared_ptr<InstallerFileSystem>(std::shared_ptr<void>(), &fs));
  ProjectDetection detection;
  // Read by index and never shortened: breadth-first, so a cut at
  // maxDirectories always drops the deepest folders.
  std::vector<std::pair<std::string, std::int64_t>> queue{{".", 0}};
  std::size_t index = 0;
  // For example, with maxDirectories 3, only the root and the first two queued folders are
  // classified, however many more are queued.
  while (static_cast<std::int64_t>(index) < maxDirectories && index < queue.size()) {
    // The entry is copied rather than bound by reference because emplace_back below may reallocate
    // the queue.
    const auto [dir, depth] = queue[index++];
    for (std::string& child : classify(dir, depth, root, layer, detection.projects, detection.isMonorepo, maxDepth)) {
      queue.emplace_back(std::move(child), depth + 1);
    }
  }
  // Two or more projects mark a monorepo even when no marker was seen.
  if (detection.projects.size() >= 2) detection.isMonorepo = true;
  return detection;
}

std::vector<std::string> ProjectDetector::classify(const std::string& dir, std::int64_t depth,
                                                   const std::string& root, const InstallerFileSystem& fs,
                                                   std::vector<DetectedProject>& projects, bool& isMonorepo,
                                                   std::int64_t maxDepth) {
  // A folder that cannot be listed adds nothing and has no children.
  const auto listing = fs.list(InstallerPath::join(root, dir));
  if (!listing) return {};
  const FolderView folder{dir, root, fs, *listing, Names(listing->begin(), listing->end())};
  const std::string displayName = folderDisplayName(dir, root);

  // Flutter is checked first, so a Flutter app that also has a package.json is taken as Flutter.
  // Returning no children keeps its ios and android folders out of the walk.
  if (folder.names.contains("pubspec.yaml")) {
    if (const auto pubspec = folder.read("pubspec.yaml"); pubspec && isFlutterApp(folder, *pubspec)) {
      DetectedProject project;
      project.kind = DetectedProject::Kind::flutter;
      project.name = pubspecName(*pubspec).value_or(displayName);
      project.directory = dir;
      project.hasIOSFolder = folder.names.contains("ios");
      project.hasAndroidFolder = folder.names.contains("android");
      if (project.hasIOSFolder) project.xcodeProject = xcodeProjects(InstallerPath::join(dir, "ios"), root, fs);
      addAndroidSide(project, folder);
      projects.push_back(std::move(project));
      return {};
    }
  }

  if (folder.names.contains("package.json")) {
    if (const auto package = packageObject(folder.read("package.json"))) {
      if (ReactNativeInstaller::usesReactNative(*package)) {
        projects.push_back(javaScriptApp(folder, *package, displayName));
        return {};
      }
      // The workspaces key is only consulted when the package is not a React Native app.
      if (package->contains("workspaces")) isMonorepo = true;
    }
  }

  if (hasAny(folder.names, monorepoMarkers)) isMonorepo = true;

  // The Apple check runs before the Gradle check and both always run, so one folder can yield both
  // kinds of project.
  const bool appleFound = addAppleProjects(folder, displayName, projects);
  if (addGradleProjects(folder, displayName, projects)) return {};
  // An Xcode app folder is entered only to find the Android side beside it.
  if (appleFound && !folder.names.contains("android")) return {};
  // With maxDepth 2, folders at depth 2 are classified, but their children are never queued.
  if (depth >= maxDepth) return {};
  return childFolders(folder);
}

// Only a line that starts with "name:" at column 0 matches, so an indented name under another key
// is ignored. "name: my_app  " gives "my_app".
std::optional<std::string> ProjectDetector::pubspecName(std::string_view pubspec) {
  std::size_t start = 0;
  // The condition `start <= size` lets the last line be read even when it has no trailing newline.
  while (start <= pubspec.size()) {
    std::size_t end = pubspec.find('\n', start);
    if (end == std::string_view::npos) end = pubspec.size();
    const std::string_view line = pubspec.substr(start, end - start);
    if (line.starts_with("name:")) {
      std::string_view value = line.substr(5);
      while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
      while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
      return std::string(value);
    }
    start = end + 1;
  }
  return std::nullopt;
}

std::optional<std::string> ProjectDetector::xcodeProjects(const std::string& dir, const std::string& root,
                                                          const InstallerFileSystem& fs) {
  // The returned path keeps dir as its prefix, such as "ios/Runner.xcodeproj".
  const auto project = firstEntryEndingIn(fs.list(InstallerPath::join(root, dir)), ".xcodeproj", "Pods.xcodeproj");
  if (!project) return std::nullopt;
  return InstallerPath::join(dir, *project);
}

}  // namespace Kestrel
