// The plan that takes the helper out of a React Native or Expo app again. It
// reads the project's present files rather than trusting the record, which
// says only whether the install created app.json's plugins list and which
// Info.plist keys it added.
#include <algorithm>
#include <map>

#include <nlohmann/json.hpp>

#include "KestrelCore/Install/InfoPlistEditor.hpp"
#include "KestrelCore/Install/InstallerError.hpp"
#include "KestrelCore/Install/InstallerPath.hpp"
#include "KestrelCore/Install/TextHelpers.hpp"
#include "KestrelCore/Installers/ReactNative/ExpoConfigEditor.hpp"
#include "KestrelCore/Installers/ReactNative/ReactNativeInstaller.hpp"
#include "KestrelProtocol/Support/UntypedJSON.hpp"

namespace Kestrel {
namespace {

constexpr std::string_view bonjourKey = "NSBonjourServices";

// Every file the plan looks at, read once however many steps ask for it.
class UninstallReads {
 public:
  // Texts are cached by root-relative path, failed reads included. std::map never moves its
  // elements on insert, so the references handed out stay valid. Each step of the plan records the
  // same before-text it examined.
  UninstallReads(const ReactNativeInstaller::ReadFile& readFile, std::string_view directory)
      : readFile_(readFile), directory_(directory) {}

  // By the path relative to the root.
  const std::optional<std::string>& rootFile(const std::string& path) {
    const auto known = texts_.find(path);
    if (known != texts_.end()) return known->second;
    // A nullopt result is stored too, so a missing file is asked for only once.
    return texts_.emplace(path, readFile_(path)).first->second;
  }
  // By the path relative to the project folder.
  const std::optional<std::string>& projectFile(std::string_view path) { return rootFile(inProject(path)); }
  std::string inProject(std::string_view path) const { return InstallerPath::join(directory_, path); }

 private:
  const ReactNativeInstaller::ReadFile& readFile_;
  std::string directory_;
  std::map<std::string, std::optional<std::string>, std::less<>> texts_;
};

// Step one: a wrapper entry file the install wrote goes, and "main" points
// back at the module it loads. Only both together, so that "main" never
// names a deleted file.
bool removeWrapper(const ReactNativeInstaller::Project& project, const nlohmann::json& package,
                   UninstallReads& reads, InstallPlan& plan) {
  // This needs all four: a string "main" that stays inside the folder, a wrapper file that reads,
  // a module that wrappedModule recognises, and a package.json that settingMain can rewrite. If
  // any one fails, nothing is planned and the caller falls back to removing the import.
  const std::optional<std::string> main = UntypedJSON::stringMember(package, "main");
  if (!main || InstallerPath::leavesFolder(*main)) return false;
  const std::optional<std::string>& wrapper = reads.projectFile(*main);
  if (!wrapper) return false;
  const std::optional<std::string> wrapped = ReactNativeInstaller::wrappedModule(*wrapper);
  if (!wrapped) return false;
  std::optional<std::string> rewritten = ReactNativeInstaller::settingMain(project.packageJSON, *main, *wrapped);
  if (!rewritten) return false;
  // A change with no after-text deletes the wrapper file.
  plan.changes.push_back({reads.inProject(*main), *wrapper, std::nullopt});
  plan.changes.push_back({reads.inProject("package.json"), project.packageJSON, std::move(rewritten)});
  plan.summary.push_back("Removes " + *main + " and points package.json \"main\" back at " + *wrapped + ".");
  return true;
}

void removeImport(const nlohmann::json& package, UninstallReads& reads, InstallPlan& plan) {
  const std::optional<std::string> entry = ReactNativeInstaller::findEntry(
      package, [&reads](const std::string& path) { return reads.projectFile(path).has_value(); });
  if (!entry) return;
  const std::optional<std::string>& text = reads.projectFile(*entry);
  if (!text) return;
  // An entry without the import leaves changed false and adds no step.
  ReactNativeInstaller::Edited edited = ReactNativeInstaller::removeAutoImport(*text);
  if (!edited.changed) return;
  plan.changes.push_back({reads.inProject(*entry), *text, std::move(edited.text)});
  plan.summary.push_back(*entry + ": removes the QUIBO import.");
}

void removeAppJSONPlugin(const std::optional<InstallRecord>& record, UninstallReads& reads, InstallPlan& plan) {
  const std::optional<std::string>& text = reads.projectFile("app.json");
  if (!text) return;
  // The editor is told whether the record marks app.json's plugins list as created by the install.
  const bool createdPlugins = hasMarker(record, ReactNativeInstaller::createdPluginsMarker);
  std::optional<std::string> edited = ExpoConfigEditor(*text).removePlugin(createdPlugins);
  if (!edited || *edited == *text) return;
  plan.changes.push_back({reads.inProject("app.json"), *text, std::move(edited)});
  plan.summary.push_back("app.json: removes the quibo-react-native plugin.");
}

void removeConfigPlugins(UninstallReads& reads, InstallPlan& plan) {
  const std::string name(ReactNativeInstaller::packageName);
  // Both files are checked on their own, unlike the status check, which stops at the first one. A
  // plugin that cannot be removed but is still named gets a note instead of a change.
  for (const std::string file : {"app.config.js", "app.config.ts"}) {
    const std::optional<std::string>& text = reads.projectFile(file);
    if (!text) continue;
    if (std::optional<std::string> edited = ReactNativeInstaller::removeExpoPlugin(*text)) {
      plan.changes.push_back({reads.inProject(file), *text, std::move(edited)});
      plan.summary.push_back(file + ": removes the " + name + " plugin.");
    } else if (ReactNativeInstaller::namesPlugin(*text)) {
      plan.notes.push_back(file + " still lists the " + name +
                           " plugin in a shape QUIBO does not edit. Remove it by hand, or the next `expo prebuild` "
                           "fails.");
    }
  }
}

// The keys the record lists as added for exactly this path, compared as root-relative strings,
// minus the Bonjour key, which goes in as an array and is removed entry by entry.
std::vector<std::string> addedKeys(const std::optional<InstallRecord>& record, const std::string& path) {
  if (!record) return {};
  for (const InstallRecord::PlistEdit& edit : record->plists) {
    if (edit.path != path) continue;
    std::vector<std::string> keys = edit.addedKeys;
    std::erase(keys, bonjourKey);
    return keys;
  }
  return {};
}

void removePlistKeys(const ReactNativeInstaller::Project& project, const std::optional<InstallRecord>& record,
                     UninstallReads& reads, InstallPlan& plan) {
  // Today's plists, made root-relative, come first, then any recorded path not already listed, so
  // a plist the project no longer names is still cleaned.
  std::vector<std::string> paths;
  for (const std::string& plist : project.iosInfoPlists) paths.push_back(reads.inProject(plist));
  if (record) {
    for (const InstallRecord::PlistEdit& edit : record->plists) {
      if (std::find(paths.begin(), paths.end(), edit.path) == paths.end()) paths.push_back(edit.path);
    }
  }
  for (const std::string& path : paths) {
    const std::optional<std::string>& text = reads.rootFile(path);
    if (!text) continue;
    std::string edited;
    try {
      edited = InfoPlistEditor(*text).removing(ReactNativeInstaller::infoPlistStrings(), addedKeys(record, path),
                                               ReactNativeInstaller::infoPlistArrays(), {std::string(bonjourKey)});
    } catch (const InstallerError&) {
      // A plist that cannot be parsed is left out of the plan instead of stopping the uninstall.
      continue;
    }
    if (edited == *text) continue;
    const std::size_t slash = path.rfind('/');
    const std::string fileName = slash == std::string::npos ? path : path.substr(slash + 1);
    plan.changes.push_back({path, *text, std::move(edited)});
    plan.summary.push_back(fileName + ": removes the QUIBO Bonjour service and usage descriptions.");
  }
}

}  // namespace

InstallPlan ReactNativeInstaller::uninstallPlan(const Project& project, const std::optional<InstallRecord>& record,
                                                const ReadFile& readFile) {
  // Unlike status, a bad package.json throws here, so no plan is made.
  const nlohmann::json package = parsePackageJSON(project.packageJSON);
  InstallPlan plan;
  plan.kind = InstallerKind::reactNative;
  plan.action = InstallPlan::Action::uninstall;
  plan.workingDirectory = project.directory;
  UninstallReads reads(readFile, project.directory);

  // The import is removed only when the wrapper was not, because deleting the wrapper already
  // takes the import line with it.
  if (!removeWrapper(project, package, reads, plan)) removeImport(package, reads, plan);
  removeAppJSONPlugin(record, reads, plan);
  removeConfigPlugins(reads, plan);
  removePlistKeys(project, record, reads, plan);

  // Commands come only while the package is still listed. pod install is added only with a
  // Podfile, and only after the package removal.
  if (dependencies(package).contains(packageName)) {
    const PackageManager manager =
        detectPackageManager(project.lockfileNames, UntypedJSON::stringMember(package, "packageManager"));
    Command remove = removeCommand(manager, {std::string(packageName)});
    plan.summary.push_back("Uninstalls " + std::string(packageName) + ": " + shellQuoted(remove));
    plan.commands.push_back(std::move(remove));
    if (project.hasPodfile) {
      plan.commands.push_back({"pod", "install", "--project-directory=ios"});
      plan.summary.push_back("Takes the native overlay out of your Debug builds: pod install.");
    }
  }
  return plan;
}

}  // namespace Kestrel
