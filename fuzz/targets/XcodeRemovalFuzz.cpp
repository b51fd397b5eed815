// Removal plans over Xcode project files from the user's disk: any text
// either plans or fails with the installers' error, and a planned project
// file parses again, with and without an install record.

#include <optional>
#include <string>
#include <string_view>

#include "FuzzTarget.hpp"
#include "KestrelCore/Install/InstallerError.hpp"
#include "KestrelCore/Installers/Xcode/XcodeInstaller.hpp"

KESTREL_FUZZ_TARGET(XcodeRemoval) {
  using namespace Kestrel;
  const XcodeInstaller installer(XcodeInstallOptions::standard());
  InstallRecord record;
  record.createdKeys = {"project.packageReferences", "target:App.packageProductDependencies"};
  record.settings = {{"App", "Debug", "OTHER_LDFLAGS", std::nullopt, "(\"-ObjC\")"},
                     {"App", "Debug", "INFOPLIST_FILE", "Old.plist", "\"QUIBO/Debug-Info.plist\""}};
  const auto readFile = [](const std::string&) -> std::optional<std::string> { return std::nullopt; };
  for (const std::optional<InstallRecord>& given : {std::optional<InstallRecord>(), std::optional(record)}) {
    try {
      const InstallPlan plan = installer.uninstallPlan("App.xcodeproj", std::string(data), readFile, given);
      if (!plan.changes.empty()) (void)PBXProjectFile(plan.changes.front().after.value_or(""));
    } catch (const InstallerError& error) {
      if (error.errorCase() != InstallerError::Case::parse) Fuzz::fail("a failure of another kind");
    }
  }
}
