// A module's build script from the user's project, planned for the debug-only
// dependency. Checked: the declarations come ordered by line, each line once
// and inside the text; planning never fails and touches only the script; and
// once the plan is applied the script declares the library, so planning
// again adds nothing, while its removal leaves no declaration unless it
// says which line it left. The repository, declared in the text as any of the
// project's scripts, is found there afterwards, and its removal never fails.

#include <string>

#include "FuzzTarget.hpp"
#include "KestrelCore/Installers/Android/AndroidInstaller.hpp"

KESTREL_FUZZ_TARGET(GradleDependency) {
  using namespace Kestrel;
  const AndroidInstaller installer(AndroidInstallOptions{.version = "1.4.0",
                                                         .group = "dev.marrowfen",
                                                         .artifact = "quibo-android",
                                                         .catalogVersionKey = "quibo",
                                                         .catalogLibraryKey = "quibo-android"});
  const std::string text(data);
  std::size_t previous = 0;
  bool first = true;
  for (const AndroidInstaller::Found& found : installer.findDeclarations(text)) {
    if (found.lineStart >= found.lineEnd || found.lineEnd > text.size()) Fuzz::fail("a declaration outside the text");
    if (!first && found.lineStart <= previous) Fuzz::fail("declarations out of order or found twice");
    previous = found.lineStart;
    first = false;
  }
  (void)AndroidInstaller::debuggableBuildTypes(text);
  for (const std::string path : {"app/build.gradle", "app/build.gradle.kts"}) {
    const InstallPlan plan = installer.installChanges({.buildFilePath = path, .buildFile = text});
    if (plan.changes.size() > 1) Fuzz::fail("a change beside the script without a catalog");
    if (plan.changes.empty() || !plan.changes[0].after) continue;
    const InstallPlan again = installer.installChanges({.buildFilePath = path, .buildFile = *plan.changes[0].after});
    if (!again.isNoOp() || again.record) Fuzz::fail("the applied plan does not declare the library");
    const InstallPlan removal =
        installer.uninstallPlan({.buildFilePath = path, .buildFile = *plan.changes[0].after}, plan.record);
    if (removal.notes.empty() &&
        (removal.changes.empty() || !removal.changes[0].after ||
         !installer.findDeclarations(*removal.changes[0].after).empty())) {
      Fuzz::fail("the removal left a declaration without saying so");
    }
  }
  (void)installer.uninstallPlan({.buildFilePath = "app/build.gradle", .buildFile = text}, std::nullopt);
  const std::string url = "https://maven.example/q/";
  const AndroidInstaller::Files asEveryScript{.buildFilePath = "app/build.gradle",
                                             .buildFile = text,
                                             .settingsPath = "settings.gradle.kts",
                                             .settings = text,
                                             .rootBuildPath = "build.gradle",
                                             .rootBuild = text};
  for (const FileChange& change : installer.settingsRepository(url, asEveryScript, text).changes) {
    if (!change.after || !AndroidInstaller::repositoryPresent(url, {.buildFilePath = change.path}, *change.after)) {
      Fuzz::fail("the declared repository is not found");
    }
  }
  (void)AndroidInstaller::removeRepository(url, text, true);
}
