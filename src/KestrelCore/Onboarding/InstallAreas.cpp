/*
 * Sorts an install plan's file changes and commands into named areas: files by their path under
 * the project folder, and commands by their first word. AreaList creates each area the first time
 * something lands in it, and ranked() then stable-sorts iOS before Android before the rest, so
 * areas of equal rank keep their order of first arrival. Single-platform projects put every file
 * in their one platform area.
 */
#include "KestrelCore/Onboarding/InstallAreas.hpp"

#include <algorithm>
#include <string_view>

#include "KestrelCore/Install/TextHelpers.hpp"

namespace Kestrel::InstallAreas {
namespace {

constexpr std::string_view iosArea = "iOS";
constexpr std::string_view androidArea = "Android";

std::string_view languageLabel(DetectedProject::Kind kind) {
  switch (kind) {
    case DetectedProject::Kind::flutter: return "Dart";
    case DetectedProject::Kind::expo: return "JavaScript and Expo";
    default: return "JavaScript";
  }
}

bool isCrossPlatform(DetectedProject::Kind kind) {
  const InstallerKind installer = DetectedProject::installer(kind);
  return installer == InstallerKind::reactNative || installer == InstallerKind::flutter;
}

int areaRank(std::string_view name) {
  if (name == iosArea) return 0;
  if (name == androidArea) return 1;
  return 2;
}

class AreaList {
 public:
  InstallArea& named(std::string_view name) {
    const auto found =
        std::find_if(areas_.begin(), areas_.end(), [&](const InstallArea& area) { return area.name == name; });
    if (found != areas_.end()) return *found;
    // A new area starts empty and is appended, which fixes its place among areas of equal rank.
    return areas_.emplace_back(InstallArea{std::string(name), {}, {}});
  }

  // Callable only on an rvalue, because it moves the list out and leaves the AreaList empty.
  std::vector<InstallArea> ranked() && {
    std::stable_sort(areas_.begin(), areas_.end(),
                     [](const InstallArea& a, const InstallArea& b) { return areaRank(a.name) < areaRank(b.name); });
    return std::move(areas_);
  }

 private:
  std::vector<InstallArea> areas_;  // in order of first appearance
};

}  // namespace

std::vector<InstallArea> group(const InstallPlan& plan, const DetectedProject& project) {
  // Example: directory "app" gives prefix "app/", so "app/ios/Podfile" is shown as "ios/Podfile";
  // "." needs no prefix.
  const std::string prefix = project.directory == "." ? "" : project.directory + "/";
  const bool crossPlatform = isCrossPlatform(project.kind);
  const std::string_view language = languageLabel(project.kind);

  AreaList areas;
  for (const FileChange& change : plan.changes) {
    const std::string_view path = change.path;
    const std::string_view shown = !prefix.empty() && path.starts_with(prefix) ? path.substr(prefix.size()) : path;
    std::string_view area = language;
    if (!crossPlatform) {
      // Without cross-platform support, every file goes to the one platform area, whatever folder
      // it sits in.
      area = project.installer() == InstallerKind::android ? androidArea : iosArea;
    } else if (shown.starts_with("ios/")) {
      area = iosArea;
    } else if (shown.starts_with("android/")) {
      area = androidArea;
    }
    areas.named(area).files.emplace_back(shown);
  }

  // Pre-commands are walked first, so within an area they are listed before the main commands.
  for (const auto* commands : {&plan.preCommands, &plan.commands}) {
    for (const InstallPlan::Command& command : *commands) {
      // An empty command has no first word to classify and is left out.
      if (command.empty()) continue;
      const std::string& first = command.front();
      std::string_view area = crossPlatform ? language : std::string_view("Project");
      if (first == "pod" || first == "xcodebuild") {
        area = iosArea;
      } else if (first == "gradle" || first == "./gradlew") {
        area = androidArea;
      }
      areas.named(area).commands.push_back(shellQuoted(command));
    }
  }
  return std::move(areas).ranked();
}

}  // namespace Kestrel::InstallAreas
