// Telling SwiftUI, UIKit and plain Xcode app projects apart, and noticing the
// spec files of project generators.

#include <array>

#include "KestrelCore/Install/InstallerError.hpp"
#include "KestrelCore/Install/InstallerPath.hpp"
#include "KestrelCore/Install/PBXProjectFile.hpp"
#include "KestrelCore/Installers/Xcode/XcodeInstaller.hpp"
#include "KestrelCore/ProjectDetection/ProjectDetector.hpp"
#include "KestrelProtocol/Support/CompiledPatterns.hpp"
#include "KestrelProtocol/Support/UTF8PatternSearch.hpp"

namespace Kestrel {
namespace {

// These values index the pattern array below, so their order must match it.
enum XcodeStylePattern : std::size_t { appSwiftFile, appEntryPoint, xcodegenTargets, xcodegenApp, tuistApp };

bool xcodeStyleMatches(XcodeStylePattern pattern, std::string_view text) {
  // The patterns are compiled once per process, and each thread keeps its own matchers.
  static const CompiledPatterns& set = CompiledPatterns::make(std::array<std::string_view, 5>{
      R"(path = \w+App\.swift;)",
      R"(:\s*App\s*\{)",
      R"((?m)^targets:)",
      R"((?m)^\s+type:\s*application\s*$)",
      R"(product:\s*\.app\b)",
  });
  thread_local CompiledPatterns::Matchers matchers(set);
  // Each pattern reads the text in one pass, so none needs a time limit,
  // which would end a long text early.
  if (pattern == xcodegenApp) return UTF8PatternSearch::containsIndented(matchers[pattern], text, "type:");
  return UTF8PatternSearch::contains(matchers[pattern], text);
}

// Source files read per synchronized folder: enough to meet the app's entry
// point and delegates, which sit near the top of a folder.
constexpr int maxSourcesPerFolder = 40;

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// Counts non-overlapping occurrences, so "aaa" searched for "aa" gives 1.
std::size_t occurrences(std::string_view text, std::string_view part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

// Weighted hints for each style, summed over the project file, the synchronized sources and the
// storyboards on disk.
struct StyleScores {
  int swiftUI = 0;
  int uiKit = 0;

  void addProjectText(std::string_view text) {
    if (contains(text, "ENABLE_PREVIEWS = YES")) swiftUI += 1;
    if (contains(text, "Preview Content")) swiftUI += 1;
    if (xcodeStyleMatches(appSwiftFile, text)) swiftUI += 2;
    if (contains(text, "UIMainStoryboardFile")) uiKit += 2;
    if (contains(text, "AppDelegate.swift") || contains(text, "AppDelegate.m")) uiKit += 1;
    if (contains(text, "SceneDelegate.swift")) uiKit += 1;
    // Each "LaunchScreen.storyboard" also counts as a ".storyboard" mention. With three mentions,
    // two of them launch screens, the count is 3 against 2 and UIKit gains 2.
    if (occurrences(text, ".storyboard") > occurrences(text, "LaunchScreen.storyboard")) uiKit += 2;
  }

  void addSource(std::string_view text) {
    if (xcodeStyleMatches(appEntryPoint, text)) swiftUI += 3;
    if (contains(text, "UIHostingController")) swiftUI += 1;
    if (contains(text, "UIApplicationDelegate") || contains(text, "UIWindowSceneDelegate")) uiKit += 2;
  }

  void addSynchronizedFolder(const std::string& folder, const std::string& root, const InstallerFileSystem& fs) {
    const std::string path = InstallerPath::join(root, folder);
    int sources = 0;
    if (const auto listing = fs.list(path)) {
      for (const std::string& name : *listing) {
        // The cap counts only .swift files, and a file that cannot be read still uses up its
        // place.
        if (sources >= maxSourcesPerFolder) break;
        if (!name.ends_with(".swift")) continue;
        ++sources;
        if (const auto text = fs.read(InstallerPath::join(root, InstallerPath::join(folder, name)))) addSource(*text);
      }
    }
    // The folder is listed again, and its storyboards are counted over the whole listing, with no
    // cap.
    if (const auto listing = fs.list(path)) {
      for (const std::string& name : *listing) {
        if (name.ends_with(".storyboard") && name != "LaunchScreen.storyboard") uiKit += 2;
      }
    }
  }
};

}  // namespace

std::optional<DetectedProject::Kind> ProjectDetector::uiStyle(const std::string& projectPath, const std::string& root,
                                                              const InstallerFileSystem& fs) {
  const auto text = fs.read(InstallerPath::join(root, InstallerPath::join(projectPath, "project.pbxproj")));
  if (!text) return std::nullopt;
  std::optional<PBXProjectFile> file;
  // A project file that fails to parse gives none, as an unreadable one does.
  try {
    file.emplace(*text);
  } catch (const InstallerError&) {
    return std::nullopt;
  }
  bool buildsIOSApp = false;
  // A bundle with no iOS app target is not offered at all.
  for (const PBXProjectFile::Target& target : file->targets()) {
    if (XcodeInstaller::isIOSAppTarget(target, *file)) {
      buildsIOSApp = true;
      break;
    }
  }
  if (!buildsIOSApp) return std::nullopt;

  StyleScores scores;
  scores.addProjectText(file->text());
  // "App/App.xcodeproj" gives "App", and "App.xcodeproj" gives ".".
  const std::size_t slash = projectPath.rfind('/');
  const std::string projectFolder = slash == std::string::npos || slash == 0 ? "." : projectPath.substr(0, slash);
  // Folder-synchronized groups list no files in the project file, so their sources are read from
  // disk instead.
  for (const std::string& id : file->objectIDs("PBXFileSystemSynchronizedRootGroup")) {
    const auto object = file->objects().find(id);
    // Objects that are missing, are not dictionaries, or have no string path are skipped.
    if (object == file->objects().end() || object->second.value == nullptr) continue;
    const PBXNode& group = *object->second.value;
    if (group.kind != PBXNode::Kind::dict) continue;
    const PBXNode* path = group.value("path");
    if (path == nullptr || path->kind != PBXNode::Kind::string) continue;
    const std::string folder = InstallerPath::join(projectFolder, path->text);
    // The path comes from the project file: sources outside the root are
    // not read.
    if (InstallerPath::leavesRoot(root, folder)) continue;
    scores.addSynchronizedFolder(folder, root, fs);
  }
  // With no signal at all, the project is plain Xcode.
  if (scores.swiftUI == 0 && scores.uiKit == 0) return DetectedProject::Kind::xcode;
  // A tie favours SwiftUI: scores of 3 and 3 give swiftUI.
  return scores.swiftUI < scores.uiKit ? DetectedProject::Kind::uiKit : DetectedProject::Kind::swiftUI;
}

std::optional<DetectedProject::Generator> ProjectDetector::generator(const Names& names, const FileReader& read) {
  // project.yml is tried before project.yaml, and a spec counts only when it has a "targets:" key
  // at column 0.
  for (const std::string_view spec : {"project.yml", "project.yaml"}) {
    if (!names.contains(spec)) continue;
    if (const auto text = read(spec); text && xcodeStyleMatches(xcodegenTargets, *text)) {
      return DetectedProject::Generator::xcodegen;
    }
  }
  if (names.contains("Project.swift")) {
    // A Project.swift counts only when it imports ProjectDescription.
    if (const auto text = read("Project.swift"); text && contains(*text, "import ProjectDescription")) {
      return DetectedProject::Generator::tuist;
    }
  }
  return std::nullopt;
}

bool ProjectDetector::generatorAppSpec(DetectedProject::Generator generator, const FileReader& read) {
  if (generator == DetectedProject::Generator::xcodegen) {
    auto text = read("project.yml");
    if (!text) text = read("project.yaml");
    // An application target is required, and any "platform: macOS" in the text rules the spec out.
    return text && xcodeStyleMatches(xcodegenApp, *text) && !contains(*text, "platform: macOS");
  }
  // A Project.swift that cannot be read is treated as empty text, which matches nothing.
  const std::string text = read("Project.swift").value_or("");
  return xcodeStyleMatches(tuistApp, text) && contains(text, ".iOS");
}

}  // namespace Kestrel
