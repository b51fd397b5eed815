// A project folder's files as detection reads them: package.json, the
// pubspec, Gradle scripts, generator specs and an Xcode project file, cut
// from the input at NUL bytes. Checked: detection never fails, every project
// lies in the folder or below it, the monorepo flag follows from two
// projects, the primary project is one of them, and each writes and reads
// back as JSON.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzTarget.hpp"
#include "KestrelCore/Install/MemoryFileSystem.hpp"
#include "KestrelCore/ProjectDetection/ProjectDetector.hpp"
#include "KestrelProtocol/Support/CodingError.hpp"
#include "KestrelProtocol/Support/KestrelJSON.hpp"
#include "KestrelProtocol/Support/UnicodeText.hpp"

KESTREL_FUZZ_TARGET(ProjectFolder) {
  using namespace Kestrel;
  constexpr std::array<std::string_view, 8> names = {
      "package.json",         "pubspec.yaml", "settings.gradle.kts",           "app/build.gradle.kts",
      "project.yml",          "Project.swift", "App.xcodeproj/project.pbxproj", "ios/App.xcodeproj/project.pbxproj"};
  MemoryFileSystem::Files files{{"/r/P/lib/main.dart", ""}, {"/r/P/android/settings.gradle", "include ':app'"},
                                {"/r/P/android/app/build.gradle", "apply plugin: 'com.android.application'"},
                                {"/r/P/yarn.lock", ""}, {"/r/P/App/A.swift", ""}};
  // A file system gives no text for a file that is not UTF-8.
  std::vector<std::string> unreadable;
  std::size_t start = 0;
  for (const std::string_view name : names) {
    if (start > data.size()) break;
    std::size_t end = data.find('\0', start);
    if (end == std::string_view::npos) end = data.size();
    const std::string_view text = data.substr(start, end - start);
    const std::string path = "/r/P/" + std::string(name);
    if (UnicodeText::isValidUTF8(text)) {
      files[path] = std::string(text);
    } else {
      unreadable.push_back(path);
    }
    start = end + 1;
  }
  MemoryFileSystem fs(files, unreadable);
  const ProjectDetection detection = ProjectDetector{3, 50}.detect("/r/P", fs);
  if (detection.projects.size() >= 2 && !detection.isMonorepo) Fuzz::fail("two projects and no monorepo");
  const auto primary = detection.primary();
  if (primary.has_value() == detection.projects.empty()) Fuzz::fail("a primary project without projects");
  bool primaryFound = false;
  for (const DetectedProject& project : detection.projects) {
    if (project.directory.empty() || project.directory.front() == '/' ||
        project.directory.find("..") != std::string::npos) {
      Fuzz::fail("a project outside the root");
    }
    primaryFound = primaryFound || project == *primary;
    try {
      const std::string json = KestrelJSON::encoder(false).encode(project);
      if (!(KestrelJSON::decoder().decode<DetectedProject>(json) == project)) Fuzz::fail("a project changed as JSON");
    } catch (const CodingPathError&) {
      Fuzz::fail("a detected project does not travel as JSON");
    }
  }
  if (primary && !primaryFound) Fuzz::fail("the primary project is not among the projects");
}
