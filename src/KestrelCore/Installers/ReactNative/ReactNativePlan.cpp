// The plan that puts the helper into a React Native or Expo app, or brings
// an older install up to date: the dev dependency, the line (or wrapper
// entry file) that loads it first, Expo's config plugin, the Info.plist
// texts of the iOS app and pod install.
#include <nlohmann/json.hpp>

#include "KestrelCore/Install/InfoPlistEditor.hpp"
#include "KestrelCore/Install/InstallerError.hpp"
#include "KestrelCore/Install/InstallerPath.hpp"
#include "KestrelCore/Install/TextHelpers.hpp"
#include "KestrelCore/Installers/ReactNative/ExpoConfigEditor.hpp"
#include "KestrelCore/Installers/ReactNative/ReactNativeInstaller.hpp"
#include "KestrelProtocol/Support/SeparatedText.hpp"
#include "KestrelProtocol/Support/UntypedJSON.hpp"

namespace Kestrel {
namespace {

using Installer = ReactNativeInstaller;

// Reads files by their path relative to the project folder.
struct PlanReads {
  // This is held by reference, so a PlanReads must not outlive the callback it was built from.
  // plan() keeps both alive only for the length of the call.
  const Installer::ReadFile& readFile;
  std::string directory;

  // Every path a change names goes through here, so it is relative to the scanned root, as
  // ReadFile and the plan expect.
  std::string inProject(std::string_view path) const { return InstallerPath::join(directory, path); }
  std::optional<std::string> operator()(std::string_view path) const { return readFile(inProject(path)); }
};

bool holdsMarker(std::string_view text) { return text.find(Installer::marker) != std::string_view::npos; }

// The install command is planned only when the project lacks the helper, has it from an npm range,
// or has a release older than the spec's release. Any other source already in place is left alone.
// Example: a current release of 0.1.5 against an install spec of 0.1.8 makes isOlder true, so the
// install is planned.
void planDependency(const Installer& installer, const nlohmann::json& package, Installer::PackageManager manager,
                    InstallPlan& plan) {
  using Kind = Installer::Source::Kind;
  // The lookup reads the merged dependencies, so an entry in devDependencies is found just as one
  // in dependencies is.
  const Installer::Source current =
      Installer::source(UntypedJSON::stringMember(Installer::dependencies(package), Installer::packageName));
  const Installer::Source ours = Installer::source(installer.packageSpec);
  const bool needed = current.kind == Kind::npmRange || current.kind == Kind::missing ||
                      (current.kind == Kind::release && ours.kind == Kind::release &&
                       Installer::isOlder(current.payload, ours.payload));
  if (!needed) return;
  Installer::InstallCommand install = Installer::installCommand(manager, installer.packageSpec);
  std::string sentence = "Installs quibo-react-native as a dev dependency";
  sentence += ours.kind == Kind::release ? " from QUIBO's GitHub release" : " from QUIBO's copy on this Mac";
  sentence += ": " + shellQuoted(install.command) + ".";
  if (current.kind == Kind::npmRange) sentence += " It came from npm, which no longer has it.";
  if (current.kind == Kind::release) sentence += " This project has release " + current.payload + ".";
  plan.summary.push_back(std::move(sentence));
  // The retry is keyed by the command it stands in for. It must be stored before that command is
  // moved into preCommands on the next line.
  if (install.retry) plan.retries.emplace(install.command, std::move(*install.retry));
  plan.preCommands.push_back(std::move(install.command));
}

void planEntry(const Installer::Project& project, const nlohmann::json& package, const PlanReads& reads,
               InstallPlan& plan) {
  // A file counts as existing only when it can be read, so an unreadable file is treated as
  // absent.
  const Installer::Exists exists = [&reads](const std::string& path) { return reads(path).has_value(); };
  const std::optional<std::string> entry = Installer::findEntry(package, exists);
  const std::optional<std::string> entryText = entry ? reads(*entry) : std::nullopt;
  // When "main" starts the app through Expo Router, the helper has to load before the router. A
  // new wrapper file therefore takes over "main" and loads the routed module after the helper.
  if (const std::optional<std::string> routed = Installer::packageEntry(package)) {
    const std::string fileName = Installer::wrapperFileName(exists);
    // The edit is made on package.json's raw text rather than on the parsed JSON, which keeps the
    // file's own spacing and key order.
    std::optional<std::string> newPackage = Installer::settingMain(project.packageJSON, *routed, fileName);
    std::optional<std::string> wrapper = Installer::wrapperSource(*routed);
    // Without both, "main" would name a file that does not load the app.
    if (newPackage && wrapper) {
      // There is no earlier text, so this change creates the wrapper file.
      plan.changes.push_back({reads.inProject(fileName), std::nullopt, std::move(wrapper)});
      plan.changes.push_back({reads.inProject("package.json"), project.packageJSON, std::move(newPackage)});
      plan.summary.push_back("Adds " + fileName + ", which loads the QUIBO helper (Debug builds only) and then " +
                             *routed + ", and points package.json \"main\" at it.");
    }
    // A line in the layout file runs after Expo Router has started the app.
    if (entryText && holdsMarker(*entryText)) {
      // The marker line is taken out of the entry file, whether or not the wrapper could be
      // planned.
      plan.changes.push_back({reads.inProject(*entry), *entryText, Installer::removeAutoImport(*entryText).text});
      plan.summary.push_back(*entry + ": removes QUIBO's earlier line, which loaded too late to work.");
    }
    return;
  }
  // With no entry file found, only a note is written. It names the outside "main" when there is
  // one.
  if (!entry) {
    const std::optional<std::string> outside = Installer::outsideMain(package);
    plan.notes.push_back((outside ? outsideProjectSentence({*outside}) : "Couldn't find your app's entry file.") +
                         " Add this as its first line: " + std::string(Installer::importLine));
    return;
  }
  // If the entry file exists by name but its text cannot be read, nothing is planned for it.
  if (!entryText) return;
  Installer::Edited edited = Installer::injectAutoImport(*entryText);
  // When the entry file already holds the marker, injectAutoImport reports no change, so a
  // repeated plan adds no second line.
  if (!edited.changed) return;
  plan.changes.push_back({reads.inProject(*entry), *entryText, std::move(edited.text)});
  plan.summary.push_back(*entry + ": adds " + std::string(Installer::importLine) +
                         " as the first line. It does nothing in release builds.");
}

// app.config.js is tried before app.config.ts. Only the first one that can be read is edited or
// given a note, because every path through the loop body after a read returns.
void planAppConfigPlugin(const Installer::Project& project, const PlanReads& reads, InstallPlan& plan) {
  for (const std::string file : {"app.config.js", "app.config.ts"}) {
    const std::optional<std::string> text = reads(file);
    if (!text) continue;
    // The plugin is already named outside comments, so the file is left as it is and no note is
    // added.
    if (Installer::namesPlugin(*text)) return;
    if (std::optional<std::string> added = Installer::addExpoPlugin(*text)) {
      plan.changes.push_back({reads.inProject(file), *text, std::move(added)});
      plan.summary.push_back(file +
                             ": adds \"quibo-react-native\" as the first of its plugins, which builds QUIBO's native "
                             "overlay into your development build.");
    } else {
      plan.notes.push_back("Add \"quibo-react-native\" to the plugins of " + file +
                           " by hand (QUIBO found no single plugins list there to put it in), which builds QUIBO's "
                           "native overlay into your development build.");
    }
    return;
  }
  if (!project.hasPodfile) {
    plan.notes.push_back(
        "Add \"quibo-react-native\" to the plugins of your app config (app.config.js or app.config.ts), which builds "
        "QUIBO's native overlay into your development build.");
  }
}

void planExpoPlugin(const Installer::Project& project, const PlanReads& reads, InstallPlan& plan,
                    InstallRecord& record) {
  // When app.json can be read, it decides alone, and the JavaScript configs are never looked at.
  const std::optional<std::string> appJSON = reads("app.json");
  if (!appJSON) {
    planAppConfigPlugin(project, reads, plan);
    return;
  }
  const ExpoConfigEditor editor(*appJSON);
  if (!editor.hasExpo()) {
    if (!project.hasPodfile) {
      plan.notes.push_back(
          "app.json has no \"expo\" section: add \"quibo-react-native\" to the plugins of your app config.");
    }
    return;
  }
  // An app.json that already lists the plugin gets neither a change nor a note.
  if (editor.hasPlugin()) return;
  ExpoConfigEditor::Added added = editor.addPlugin();
  if (!added.text) {
    plan.notes.push_back("app.json's \"plugins\" isn't a list: add \"quibo-react-native\" to it by hand.");
    return;
  }
  plan.changes.push_back({reads.inProject("app.json"), *appJSON, std::move(added.text)});
  plan.summary.push_back(
      "app.json: adds \"quibo-react-native\" to the plugins, which builds QUIBO's native overlay into your "
      "development build.");
  // The marker lets the uninstall plan take out the whole plugins list, rather than only the
  // entry, when the install created that list.
  if (added.createdPlugins) record.markers.emplace_back(Installer::createdPluginsMarker);
}

void planIOS(const Installer::Project& project, const PlanReads& reads, InstallPlan& plan, InstallRecord& record) {
  // Info.plist files outside the project folder are never read. Each one gets a note listing the
  // keys to add by hand, with array keys shown as, for example, "NSBonjourServices (a, b)".
  for (const std::string& plist : project.outsideInfoPlists) {
    std::vector<std::string> keys;
    for (const auto& [key, values] : Installer::infoPlistArrays()) {
      keys.push_back(key + " (" + SeparatedText::joined(values, ", ") + ")");
    }
    for (const auto& [key, text] : Installer::infoPlistStrings()) keys.push_back(key);
    plan.notes.push_back(outsideProjectSentence({plist}) + " Add " + joinedList(keys) + " to it by hand.");
  }
  for (const std::string& plist : project.iosInfoPlists) {
    const std::optional<std::string> text = reads(plist);
    if (!text) continue;
    InfoPlistEditor::Added added;
    // A plist the editor cannot handle makes it throw InstallerError. That file is then skipped
    // without a change or a note.
    try {
      added = InfoPlistEditor(*text).adding(Installer::infoPlistStrings(), Installer::infoPlistArrays());
    } catch (const InstallerError&) {
      continue;
    }
    // A plist that already has every key and value is left out of both the changes and the record.
    if (added.text == *text) continue;
    const std::string path = reads.inProject(plist);
    plan.changes.push_back({path, *text, std::move(added.text)});
    // The record keeps only the keys and array values this edit added, so the uninstall plan can
    // take out exactly those and leave the file's own entries in place.
    record.plists.push_back({.path = path,
                             .addedKeys = std::move(added.keys),
                             .addedArrayValues = std::move(added.arrayValues),
                             .createdFile = false});
    plan.summary.push_back(plist +
                           ": adds the Bonjour service and the Local Network, microphone and speech texts the native "
                           "overlay needs.");
  }
  // The pod install command is added only where a Podfile exists. It runs after the file changes
  // because it goes into commands, not preCommands.
  if (project.hasPodfile) {
    plan.commands.push_back({"pod", "install", "--project-directory=ios"});
    plan.summary.push_back("Links the native overlay into your Debug builds only: pod install.");
  }
}

}  // namespace

InstallPlan ReactNativeInstaller::plan(const Project& project, const ReadFile& readFile) const {
  // This throws InstallerError::parse before anything is planned when package.json is not a JSON
  // object.
  const nlohmann::json package = parsePackageJSON(project.packageJSON);
  if (!isReactNative(package)) throw InstallerError::unsupported("This package.json doesn't use React Native or Expo.");
  const bool expo = isExpo(package);
  const PackageManager manager =
      packageManager(project.lockfileNames, UntypedJSON::stringMember(package, "packageManager"));
  const PlanReads reads{readFile, project.directory};

  InstallPlan plan;
  plan.kind = InstallerKind::reactNative;
  plan.action = InstallPlan::Action::install;
  plan.workingDirectory = project.directory;
  // The record is attached to the plan only when it gains plists or markers, as checked below.
  InstallRecord record{.kind = InstallerKind::reactNative, .version = 1};

  planDependency(*this, package, manager, plan);
  planEntry(project, package, reads, plan);
  if (expo) planExpoPlugin(project, reads, plan, record);
  // Without a Podfile an Expo app has no native iOS project yet: prebuild
  // makes one from the config plugin.
  if (!expo || project.hasPodfile) planIOS(project, reads, plan, record);

  // An install that is already complete returns no summary and no retries. Notes stay, so advice
  // to edit a file by hand still reaches the user.
  if (plan.isNoOp()) {
    plan.summary.clear();
    plan.retries.clear();
    return plan;
  }
  // The terminal alternative is shown only when there are commands to run beforehand or files to
  // change.
  if (!plan.preCommands.empty() || !plan.changes.empty()) {
    // The built-in release, whatever spec the host chose: the terminal
    // command must name an address that exists.
    plan.notes.push_back("Same thing from a terminal: npx --package " + releaseURL(helperVersion) + " " +
                         std::string(packageName) + " init");
  }
  // The rebuild advice follows the same split as the planIOS call above: a native rebuild for bare
  // apps and for Expo apps with a Podfile, and a development build for the rest.
  plan.notes.push_back(
      !expo || project.hasPodfile
          ? "Then rebuild your app (npx react-native run-ios, or run-android) so the native overlay is in the Debug "
            "build."
          : "Then build a development build once (npx expo run:ios, or run:android): the overlay is native code, so "
            "Expo Go, which can't load it, gets none.");
  // The dependency and the require line need no record, because the uninstall plan finds them in
  // the project's present files.
  if (!record.plists.empty() || !record.markers.empty()) plan.record = std::move(record);
  return plan;
}

}  // namespace Kestrel
