// The files of one app module of a Gradle project.

#include "KestrelCore/Install/InstallerError.hpp"
#include "KestrelCore/Install/InstallerPath.hpp"
#include "KestrelCore/Installers/Android/AndroidInstaller.hpp"
#include "KestrelProtocol/Internal/RecordCoding.hpp"

namespace Kestrel {

// Lists the Files fields for the record coding; files() below fills every one of them except
// othersStillUse.
KESTREL_DEFINE_RECORD(AndroidInstaller::Files, KESTREL_FIELD(buildFilePath), KESTREL_FIELD(buildFile),
                      KESTREL_FIELD(catalogPath), KESTREL_FIELD(catalog), KESTREL_FIELD(settingsPath),
                      KESTREL_FIELD(settings), KESTREL_FIELD(rootBuildPath), KESTREL_FIELD(rootBuild),
                      KESTREL_FIELD(debugManifestPath), KESTREL_FIELD(debugManifest), KESTREL_FIELD(othersStillUse))

namespace {

struct ReadModuleFile {
  std::string path;
  std::string text;
};

// The first of `names` in `folder` that reads, by its root-relative path.
std::optional<ReadModuleFile> firstReadable(std::string_view folder, std::initializer_list<std::string_view> names,
                                            const InstallerFileSystem& fs, std::string_view root) {
  // Names are tried in the order given, so when both exist "build.gradle.kts" wins over
  // "build.gradle", and the returned path is the exact name that was read.
  for (const std::string_view name : names) {
    std::string path = InstallerPath::join(folder, name);
    if (std::optional<std::string> text = InstallerPath::read(path, fs, root)) {
      return ReadModuleFile{std::move(path), std::move(*text)};
    }
  }
  // The same result comes back for an empty name list; the caller decides whether a missing file
  // is an error.
  return std::nullopt;
}

void assignRead(std::optional<ReadModuleFile> read, std::optional<std::string>& path,
                std::optional<std::string>& text) {
  // Path and text are set together or not at all, so a pair filled here never has a path without
  // its text.
  if (!read) return;
  path = std::move(read->path);
  text = std::move(read->text);
}

}  // namespace

AndroidInstaller::DSL AndroidInstaller::dsl(std::string_view path) noexcept {
  // Only the suffix decides: "settings.gradle.kts" gives kotlin, while "build.gradle" and any
  // other name give groovy.
  return path.ends_with(".kts") ? DSL::kotlin : DSL::groovy;
}

AndroidInstaller::Files AndroidInstaller::files(std::string_view projectDir, std::string_view module,
                                                const InstallerFileSystem& fs, std::string_view root) {
  // Module "." is the project folder itself, so that its build script and
  // the top-level one come out under one path and a plan changes that file
  // once.
  const std::string moduleFolder = module == "." ? std::string(projectDir) : InstallerPath::join(projectDir, module);
  std::optional<ReadModuleFile> build = firstReadable(moduleFolder, {"build.gradle.kts", "build.gradle"}, fs, root);
  // The module's build script is the one file that must be readable; the error names both
  // spellings at once.
  if (!build) throw InstallerError::unreadable(InstallerPath::join(moduleFolder, "build.gradle(.kts)"));

  Files files;
  files.buildFilePath = std::move(build->path);
  files.buildFile = std::move(build->text);
  // The catalog, settings and top-level script are optional and are looked up in the project
  // folder, not the module's; a missing one leaves its path and text empty.
  assignRead(firstReadable(projectDir, {"gradle/libs.versions.toml"}, fs, root), files.catalogPath, files.catalog);
  assignRead(firstReadable(projectDir, {"settings.gradle.kts", "settings.gradle"}, fs, root), files.settingsPath,
             files.settings);
  assignRead(firstReadable(projectDir, {"build.gradle.kts", "build.gradle"}, fs, root), files.rootBuildPath,
             files.rootBuild);
  // Unlike the other optional files, the debug manifest keeps its path even when the read finds
  // nothing; only its text stays empty then.
  files.debugManifestPath = InstallerPath::join(moduleFolder, "src/debug/AndroidManifest.xml");
  files.debugManifest = InstallerPath::read(*files.debugManifestPath, fs, root);
  return files;
}

}  // namespace Kestrel
