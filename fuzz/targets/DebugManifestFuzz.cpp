// A module's debug manifest and build script from the user's project, read
// for minSdk and given the library's override. Checked: reading and planning
// never fail; an edited manifest names the library and is not edited again;
// and where the file gave the tools prefix no other use, taking the override
// out gives back the manifest as it was.

#include <string>

#include "FuzzTarget.hpp"
#include "KestrelCore/Installers/Android/AndroidInstaller.hpp"

KESTREL_FUZZ_TARGET(DebugManifest) {
  using namespace Kestrel;
  const std::string text(data);
  if (const std::optional<long> minSdk = AndroidInstaller::minSdkCheck(text, text); minSdk && *minSdk < 0) {
    Fuzz::fail("a negative minSdk");
  }
  (void)AndroidInstaller::hasOverrideEntry(text);
  (void)AndroidInstaller::removeOverride(text, true);

  if (const std::optional<AndroidInstaller::ManifestEdit> edit = AndroidInstaller::editDebugManifest(text)) {
    if (!AndroidInstaller::hasOverrideEntry(edit->text)) Fuzz::fail("the edited manifest lacks the override");
    if (AndroidInstaller::editDebugManifest(edit->text)) Fuzz::fail("the edited manifest is edited again");
    if (text.find("tools:") == std::string::npos && text.find("xmlns:tools") == std::string::npos &&
        AndroidInstaller::removeOverride(edit->text, edit->addedNamespace) != text) {
      Fuzz::fail("taking the override out does not give the manifest back");
    }
  }

  const AndroidInstaller::Files files{.buildFilePath = "app/build.gradle",
                                      .buildFile = text,
                                      .debugManifestPath = "app/src/debug/AndroidManifest.xml",
                                      .debugManifest = text};
  const AndroidInstaller::PlanPart part = AndroidInstaller::debugManifest(files);
  if (part.changes.size() > 1) Fuzz::fail("more than one manifest change");
  if (!part.changes.empty()) {
    AndroidInstaller::Files applied = files;
    applied.debugManifest = part.changes[0].after;
    if (!AndroidInstaller::debugManifest(applied).changes.empty()) Fuzz::fail("the applied manifest is changed again");
  }
  (void)AndroidInstaller::manifestRemoval(files, InstallRecord{.markers = {"added:toolsNamespace"}});
}
