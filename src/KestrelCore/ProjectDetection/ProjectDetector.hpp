#pragma once
// Finding the app projects under the folder the developer chose: a
// breadth-first walk within the caller's limits that looks at each folder's
// entries and a few of its files. It only reads, through the file system it
// is given, and never fails: whatever cannot be listed or read gives no
// signal.

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "KestrelCore/Install/InstallerFileSystem.hpp"
#include "KestrelCore/ProjectDetection/DetectedProject.hpp"
#include "KestrelCore/ProjectDetection/ProjectDetection.hpp"

namespace Kestrel {

struct ProjectDetector {
  using Names = std::set<std::string, std::less<>>;
  // The text of a file of one folder, by name; none when it cannot be read.
  using FileReader = std::function<std::optional<std::string>(std::string_view name)>;

  // Folders at this depth are classified but not entered; the root is at 0.
  std::int64_t maxDepth = 0;
  // Folders classified at most, the root included.
  std::int64_t maxDirectories = 0;

  // Dependency, build and tool folders, never entered (exact names).
  static const Names& skipNames();

  ProjectDetection detect(const std::string& root, InstallerFileSystem& fs) const;

  // One folder of the walk: appends the projects it holds, may raise the
  // monorepo flag, and gives the subfolders to visit. `fs` is the walk's
  // text layer.
  static std::vector<std::string> classify(const std::string& dir, std::int64_t depth, const std::string& root,
                                           const InstallerFileSystem& fs, std::vector<DetectedProject>& projects,
                                           bool& isMonorepo, std::int64_t maxDepth);

  // The value of the first line that starts with "name:", taken as written
  // (quotes and comments stay).
  static std::optional<std::string> pubspecName(std::string_view pubspec);
  // The folder's first .xcodeproj bundle other than Pods.xcodeproj.
  static std::optional<std::string> xcodeProjects(const std::string& dir, const std::string& root,
                                                  const InstallerFileSystem& fs);

  // The application modules of a Gradle project folder as folder paths:
  // "app" first when it is one, then those the settings script includes, in
  // its order, each once.
  static std::vector<std::string> gradleIncludes(const std::string& projectFolder, const std::string& root,
                                                 const InstallerFileSystem& fs);
  // Judged by the module's first readable build script, Kotlin before Groovy.
  static bool isAppModule(const std::string& module, const std::string& projectFolder, const std::string& root,
                          const InstallerFileSystem& fs);
  // Whether a build script applies the Android application plugin, by id or
  // by a version-catalog alias.
  static bool androidAppModule(std::string_view buildScript);

  // SwiftUI, UIKit or plain Xcode for an iOS app project, from weighted
  // signals in its project file and its synchronized source folders; none
  // when the bundle builds no iOS app or cannot be read.
  static std::optional<DetectedProject::Kind> uiStyle(const std::string& projectPath, const std::string& root,
                                                      const InstallerFileSystem& fs);
  // The generator whose spec file the folder holds, XcodeGen before Tuist.
  static std::optional<DetectedProject::Generator> generator(const Names& names, const FileReader& read);
  // Whether that spec describes an iOS app.
  static bool generatorAppSpec(DetectedProject::Generator generator, const FileReader& read);
};

}  // namespace Kestrel
