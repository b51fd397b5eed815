// project.pbxproj files of CocoaPods apps read from the user's project.
// Checked: the linker-flag fix never throws, its result parses as a project
// file and needs no second fix, and its undo never throws.

#include <string>
#include <string_view>

#include "FuzzTarget.hpp"
#include "KestrelCore/Install/PBXProjectFile.hpp"
#include "KestrelCore/Installers/Xcode/PodsLinkerFlags.hpp"

KESTREL_FUZZ_TARGET(PodsLinkerFlags) {
  using namespace Kestrel;
  const std::string text(data);
  const XcodeBuildNature::ReadFile noFiles = [](const std::string&) { return std::optional<std::string>(); };
  const std::optional<InstallPlan> plan = PodsLinkerFlags::plan("ios/App.xcodeproj", text, noFiles,
                                                                InstallerKind::reactNative);
  if (!plan) {
    (void)PodsLinkerFlags::undo("ios/App.xcodeproj", text, std::nullopt, InstallerKind::reactNative);
    return;
  }
  const std::string after = *plan->changes.at(0).after;
  try {
    (void)PBXProjectFile(after);
  } catch (...) {
    Fuzz::fail("the fixed project does not parse");
  }
  if (PodsLinkerFlags::plan("ios/App.xcodeproj", after, noFiles, InstallerKind::reactNative)) {
    Fuzz::fail("the fix needs a second fix");
  }
  (void)PodsLinkerFlags::undo("ios/App.xcodeproj", after, plan->record, InstallerKind::reactNative);
}
