// How the dispatcher and the host reach the Xcode installer: the project
// file read through the installers' file system, and the install state
// judged from the helper's traces and a trial plan.

#include <exception>

#include "KestrelCore/Install/InstallerError.hpp"
#include "KestrelCore/Install/InstallerPath.hpp"
#include "KestrelCore/Installers/Xcode/XcodeInstaller.hpp"

namespace Kestrel {
namespace {

// The bundle's project.pbxproj under the root; unreadable names the path as
// the project knows it, not as joined with the root.
std::string entryProjectText(std::string_view projectPath, const InstallerFileSystem& fs, std::string_view root) {
  const std::string path = InstallerPath::join(projectPath, "project.pbxproj");
  std::optional<std::string> text = fs.read(InstallerPath::join(root, path));
  if (!text) throw InstallerError::unreadable(path);
  return std::move(*text);
}

XcodeBuildNature::ReadFile entryReader(const InstallerFileSystem& fs, std::string_view root) {
  return [&fs, installRoot = std::string(root)](const std::string& path) {
    return InstallerPath::read(path, fs, installRoot);
  };
}

}  // namespace

InstallPlan XcodeInstaller::plan(std::string_view projectPath, const InstallerFileSystem& fs,
                                 std::string_view root) const {
  return plan(projectPath, entryProjectText(projectPath, fs, root), entryReader(fs, root));
}

InstallStatus XcodeInstaller::status(std::string_view projectPath, const std::string& pbxproj,
                                     const XcodeBuildNature::ReadFile& readFile) const {
  PBXProjectCache projects;
  return status(projectPath, pbxproj, readFile, projects);
}

InstallStatus XcodeInstaller::status(std::string_view projectPath, const std::string& pbxproj,
                                     const XcodeBuildNature::ReadFile& readFile, PBXProjectCache& projects) const {
  try {
    if (!hasHelperTrace(projects.parsed(pbxproj), options)) return InstallStatus::notInstalled();
  } catch (const std::exception&) {
    return InstallStatus::notInstalled();  // no project file, so no helper in it
  }
  try {
    InstallPlan trial = plan(projectPath, pbxproj, readFile, projects);
    // Notes are no changes: a target without a debug configuration does not
    // make an install partial.
    if (trial.changes.empty()) return InstallStatus::installed();
    return InstallStatus::partial(std::move(trial.summary));
  } catch (const std::exception&) {
    return InstallStatus::partial({"The project couldn't be checked."});
  }
}

InstallPlan XcodeInstaller::uninstallPlan(std::string_view projectPath, const InstallerFileSystem& fs,
                                          std::string_view root, const std::optional<InstallRecord>& record) const {
  return uninstallPlan(projectPath, entryProjectText(projectPath, fs, root), entryReader(fs, root), record);
}

bool XcodeInstaller::hasHelperTrace(const PBXProjectFile& file, const XcodeInstallOptions& options) {
  if (!packageReference(file, options).empty()) return true;
  const std::vector<PBXProjectFile::Target> targets = file.targets();
  for (const PBXProjectFile::Target& target : targets) {
    if (productDependency(target, file, options)) return true;
  }
  for (const PBXProjectFile::Target& target : targets) {
    for (const PBXProjectFile::Configuration& configuration : target.configurations) {
      const PBXNode* settings = configuration.settings;
      const PBXNode* flags =
          settings != nullptr && settings->kind == PBXNode::Kind::dict ? settings->value("OTHER_LDFLAGS") : nullptr;
      // A string is one flag here, not split into words: only the exact
      // forms the install writes count as a trace.
      if (flags != nullptr && linksFramework(flags->strings(), options.productName)) return true;
    }
  }
  return false;
}

}  // namespace Kestrel
