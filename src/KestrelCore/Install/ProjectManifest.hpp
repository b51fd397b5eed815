#pragma once
// A fingerprint of every project file of the kinds that package managers and
// build tools rewrite (lock files, Podfile.lock, plugin registrants,
// workspace data), with the CocoaPods "Pods" folders present. Two manifests,
// one taken before an install and one after its removal, tell which files
// those tools left changed.
//
// A capture is bounded: tool and build folders are never entered, folders
// below `maxDepth` are never listed, at most `maxCandidates` files are
// counted, and a file over `maxFileBytes` is counted but never loaded.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "KestrelCore/Install/InstallerFileSystem.hpp"
#include "KestrelProtocol/Support/Record.hpp"

namespace Kestrel {

struct ProjectManifest {
  // Relative paths, each list sorted.
  struct Difference {
    std::vector<std::string> added;
    std::vector<std::string> removed;
    std::vector<std::string> changed;

    bool isEmpty() const { return added.empty() && removed.empty() && changed.empty(); }
    // Changed, then added, then removed.
    std::vector<std::string> all() const;

    KESTREL_RECORD(Difference)
  };

  static constexpr std::size_t maxDepth = 8;
  static constexpr std::size_t maxCandidates = 20000;
  static constexpr std::size_t maxFileBytes = 3000000;

  static constexpr std::array<std::string_view, 22> skippedFolderNames = {
      "node_modules", "Pods", "build",   "Build",  "DerivedData", ".build",   ".gradle",    ".kotlin",
      ".dart_tool",   ".git", ".expo",   ".idea",  ".swiftpm",    ".symlinks", "Carthage",  "dist",
      ".next",        "vendor", ".cxx",  ".bundle", "xcuserdata", "ephemeral"};
  static constexpr std::array<std::string_view, 35> trackedExtensions = {
      "json",  "js",       "jsx",        "ts",         "tsx",      "mjs",    "cjs",      "plist",
      "pbxproj", "xcconfig", "gradle",   "kts",        "properties", "toml", "yaml",     "yml",
      "lock",  "swift",    "kt",         "java",       "dart",     "m",      "mm",       "h",
      "rb",    "podspec",  "xml",        "storyboard", "xib",      "xcprivacy", "resolved", "xcscheme",
      "xcworkspacedata", "env", "lockb"};
  static constexpr std::array<std::string_view, 9> trackedFileNames = {
      "Podfile",  "Gemfile",     ".gitignore",       ".npmrc", ".yarnrc", ".yarnrc.yml", ".xcode.env",
      ".xcode.env.local", ".flutter-plugins-dependencies"};
  static constexpr std::array<std::string_view, 1> recordedFolderNames = {"Pods"};
  static constexpr std::array<std::string_view, 11> packageManagerFileNames = {
      "package.json", "package-lock.json", "yarn.lock",     "pnpm-lock.yaml",
      "bun.lock",     "pubspec.lock",      "Podfile",       "Podfile.lock",
      ".flutter-plugins-dependencies",     ".xcode.env.local", "Package.resolved"};
  static constexpr std::array<std::string_view, 5> buildFileNames = {
      "build.gradle", "build.gradle.kts", "settings.gradle", "settings.gradle.kts", "gradle.properties"};

  // Relative path ("a/b.json", no leading "./") to fingerprint.
  TextMap files;
  // The relative paths of the "Pods" folders met, sorted.
  std::vector<std::string> folders;
  // The walk stopped at the file limit: the manifest is incomplete.
  bool truncated = false;

  static ProjectManifest capture(const std::string& root, const InstallerFileSystem& fs);
  // The byte count, ":" and the 64-bit FNV-1a hash of the bytes in lower-case
  // hexadecimal without leading zeros: "" gives "0:cbf29ce484222325".
  static std::string fingerprint(std::string_view text);
  // Whether package managers or build tools write the file (or the "Pods"
  // folder) at this relative path.
  static bool isPackageManagerOwned(std::string_view path);

  // Called on the earlier manifest; `truncated` plays no part.
  Difference difference(const ProjectManifest& later) const;
  // The part of the difference that package managers and build tools made. A
  // tool that creates a whole top-level folder (android/, ios/) is reported
  // once by the folder's name and "/", not file by file.
  Difference packageManagerDifference(const ProjectManifest& later) const;

  KESTREL_RECORD(ProjectManifest)
};

}  // namespace Kestrel
