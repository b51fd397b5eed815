// Version catalogs from the user's project: writing the library twice
// changes nothing the second time and leaves both entries readable, an
// update settles after one change, and taking out what an install wrote
// leaves neither entry in a catalog that had none.

#include <string>
#include <string_view>

#include "FuzzTarget.hpp"
#include "KestrelCore/Installers/Android/AndroidInstaller.hpp"

KESTREL_FUZZ_TARGET(VersionCatalog) {
  using namespace Kestrel;
  // Static, so the installer is built once for all inputs; its keys are the ones the checks below
  // look up as literal strings.
  static const AndroidInstaller installer(AndroidInstallOptions{.version = "1.4.0",
                                                                .group = "dev.marrowfen",
                                                                .artifact = "quibo-android",
                                                                .catalogVersionKey = "quibo",
                                                                .catalogLibraryKey = "quibo-android"});
  // Wraps a catalog text in the file set the installer reads; only the catalog text differs
  // between calls.
  const auto files = [](std::string text) {
    return AndroidInstaller::Files{.buildFilePath = "app/build.gradle",
                                   .catalogPath = "gradle/libs.versions.toml",
                                   .catalog = std::move(text)};
  };

  const AndroidInstaller::PlanPart written = installer.writeCatalogLibrary(files(std::string(data)));
  // An empty change list keeps the input as the installed text, which must then still carry both
  // entries.
  const std::string installed = written.changes.empty() ? std::string(data) : *written.changes[0].after;
  const std::vector<std::string> lines = AndroidInstaller::catalogLines(installed);
  if (!AndroidInstaller::catalogValue("versions", "quibo", lines) ||
      !AndroidInstaller::catalogValue("libraries", "quibo-android", lines)) {
    Fuzz::fail("an entry is missing after the install");
  }
  if (!installer.writeCatalogLibrary(files(installed)).changes.empty()) Fuzz::fail("writing twice changed the text");

  const AndroidInstaller::PlanPart updated = installer.updateCatalogVersion(files(installed));
  // Settling is checked only when the first update changed something; an unchanged catalog counts
  // as settled already.
  if (!updated.changes.empty() && !installer.updateCatalogVersion(files(*updated.changes[0].after)).changes.empty()) {
    Fuzz::fail("updating twice changed the text");
  }

  // The removal is given the markers the install reported in its plan.
  const InstallRecord record{.kind = InstallerKind::android, .markers = written.markers};
  const AndroidInstaller::PlanPart removed = installer.removeCatalogLibrary(files(installed), record);
  (void)installer.removeCatalogLibrary(files(std::string(data)), std::nullopt);
  // Only a catalog with no quibo text before the install can be required to lose both entries;
  // otherwise they may have been there already.
  if (data.find("quibo") == std::string_view::npos) {
    const std::string left = removed.changes.empty() ? installed : *removed.changes[0].after;
    const std::vector<std::string> leftLines = AndroidInstaller::catalogLines(left);
    if (AndroidInstaller::catalogValue("versions", "quibo", leftLines) ||
        AndroidInstaller::catalogValue("libraries", "quibo-android", leftLines)) {
      Fuzz::fail("the removal left an entry the install wrote");
    }
  }
}
