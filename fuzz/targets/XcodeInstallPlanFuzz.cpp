// Xcode project files from the developer's disk, planned for the helper's
// install; every Info.plist path reads as one small property list. A text
// either gives an installer error or a whole plan: the same plan when planned
// again, a new project text that parses, and the framing notes and the
// record exactly when something changes.

#include <algorithm>
#include <string>
#include <string_view>

#include "FuzzTarget.hpp"
#include "KestrelCore/Install/InstallerError.hpp"
#include "KestrelCore/Install/PBXProjectFile.hpp"
#include "KestrelCore/Installers/Xcode/XcodeInstaller.hpp"

namespace Kestrel::XcodeInstallPlanFuzz {
namespace {

const std::string plistText =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n\t<key>NSBonjourServices</key>\n"
    "\t<array/>\n</dict>\n</plist>\n";

}  // namespace
}  // namespace Kestrel::XcodeInstallPlanFuzz

KESTREL_FUZZ_TARGET(XcodeInstallPlan) {
  using namespace Kestrel;
  static const XcodeInstaller installer(XcodeInstallOptions::standard());
  const XcodeBuildNature::ReadFile read = [](const std::string& path) -> std::optional<std::string> {
    if (path.ends_with(".plist")) return XcodeInstallPlanFuzz::plistText;
    return std::nullopt;
  };
  const std::string text(data);
  std::optional<InstallPlan> plan;
  try {
    plan = installer.plan("ios/App.xcodeproj", text, read);
  } catch (const InstallerError&) {
    return;
  }
  if (!(installer.plan("ios/App.xcodeproj", text, read) == *plan)) Fuzz::fail("planning twice differs");
  if (plan->record.has_value() == plan->changes.empty()) Fuzz::fail("a record without changes or the other way");
  const bool framed = std::find(plan->notes.begin(), plan->notes.end(),
                                "A backup of every changed file is kept, and Remove in Settings puts everything "
                                "back.") != plan->notes.end();
  if (framed == plan->changes.empty()) Fuzz::fail("framing notes without changes or the other way");
  for (const FileChange& change : plan->changes) {
    if (!change.after) Fuzz::fail("a change that deletes");
    if (change.path == "ios/App.xcodeproj/project.pbxproj") {
      try {
        const PBXProjectFile again(*change.after);
      } catch (const InstallerError&) {
        Fuzz::fail("the new project text does not parse");
      }
    }
  }
}
