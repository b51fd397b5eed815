// The install plan: the helper package added to an Xcode project's debug
// builds as byte edits of its project file, with the Info.plist keys the
// helper needs gathered per file and written once each.

#include <algorithm>
#include <set>
#include <variant>

#include "KestrelCore/Install/InstallerError.hpp"
#include "KestrelCore/Install/InstallerPath.hpp"
#include "KestrelCore/Install/TextHelpers.hpp"
#include "KestrelCore/Installers/Xcode/XcodeInstaller.hpp"
#include "KestrelProtocol/Support/PathText.hpp"
#include "KestrelProtocol/Support/SeparatedText.hpp"
#include "KestrelProtocol/Support/UnicodeText.hpp"

namespace Kestrel {
namespace {

// Turns a parsed entry's signed key offset into an index into the project bytes, for
// indentationAt.
std::size_t planOffset(std::int64_t offset) { return static_cast<std::size_t>(offset); }

// Everything one planning run gathers before the plan is assembled.
class XcodeInstallRun {
 public:
  // The file, options and reader are held by reference, so the run must not outlive plan()'s
  // arguments. The resolver is given sourceRoot_ after the move, which works because members are
  // initialised in declaration order and sourceRoot_ is declared before resolver_.
  XcodeInstallRun(const PBXProjectFile& file, const XcodeInstallOptions& options, std::string sourceRoot,
                  const XcodeBuildNature::ReadFile& readFile)
      : file_(file),
        options_(options),
        sourceRoot_(std::move(sourceRoot)),
        readFile_(readFile),
        resolver_(file, sourceRoot_, readFile),
        indent_(file.entryIndent(*file.objectsEntry().value)),
        services_(SeparatedText::joined(options.bonjourServices, ", ")) {
    // The objects table is sorted already, so each id goes in at the end.
    for (const auto& object : file.objects()) taken_.emplace_hint(taken_.end(), object.first);
  }

  // The helper's package reference: the first one found, untouched, else a
  // new object added to the project's list.
  void addPackage(const std::string& rootID, const PBXNode& root, std::string_view projectName) {
    // A reference matches by the product name in its URL or path, or by the configured value
    // itself; when several match only the first is used and no new package object is written.
    const std::vector<XcodeInstaller::PackageRef> found = XcodeInstaller::packageReference(file_, options_);
    if (!found.empty()) {
      package_ = found.front();
      return;
    }
    // The id comes from a seed and the set of ids in use, and is then marked taken, so later ids
    // from this run cannot repeat it.
    package_.id = newID("quibo.package." + rootID);
    std::string body;
    std::string isa;
    if (const auto* remote = std::get_if<XcodeInstallOptions::PackageSource::Remote>(&options_.package.value)) {
      isa = "XCRemoteSwiftPackageReference";
      // The comment names the repository, so a URL ending in "/Tool.git" gives "Tool"; when the
      // URL yields no name the product name is used.
      std::string_view name = XcodeInstaller::repositoryName(remote->url);
      if (name.empty()) name = options_.productName;
      package_.comment = isa + " \"" + std::string(name) + "\"";
      // Each line is the objects' indent plus tabs, so the new object lines up with the existing
      // ones; the requirement asks for minimumVersion up to the next major version.
      body = indent_ + "\trepositoryURL = " + PBXProjectFile::quoted(remote->url) + ";\n" + indent_ +
             "\trequirement = {\n" + indent_ + "\t\tkind = upToNextMajorVersion;\n" + indent_ +
             "\t\tminimumVersion = " + PBXProjectFile::quoted(remote->minimumVersion) + ";\n" + indent_ + "\t};\n";
      summary_.push_back("Adds the KestrelKit Swift package (" + remote->url + ", " + remote->minimumVersion +
                         " or newer) to " + std::string(projectName) + ".");
    } else {
      // Anything that is not remote is local, since the variant has only these two cases.
      const auto& local = std::get<XcodeInstallOptions::PackageSource::Local>(options_.package.value);
      isa = "XCLocalSwiftPackageReference";
      package_.comment = isa + " \"" + local.relativePath + "\"";
      body = indent_ + "\trelativePath = " + PBXProjectFile::quoted(local.relativePath) + ";\n";
      summary_.push_back("Adds the local KestrelKit package at " + local.relativePath + " to " +
                         std::string(projectName) + ".");
    }
    // New objects are grouped by isa, so addObjects receives all objects of one kind together.
    newObjects_[isa].push_back(indent_ + package_.id + " /* " + package_.comment + " */ = {\n" + indent_ +
                               "\tisa = " + isa + ";\n" + body + indent_ + "};\n");
    // When the project had no packageReferences array, the whole key counts as created and is
    // recorded in createdKeys_.
    if (appendReference(root, "packageReferences", package_.id + " /* " + package_.comment + " */")) {
      createdKeys_.insert(createdKeys_.begin(), "project.packageReferences");
    }
  }

  // Handles one target: the product dependency once, then every configuration, which is either
  // linked and given plist keys when it is debug, or excluded when it is not.
  void addTarget(const PBXProjectFile::Target& target) {
    // An existing dependency on the product is kept, so planning again after an install adds no
    // second one.
    if (!XcodeInstaller::productDependency(target, file_, options_)) addProduct(target);
    std::vector<const PBXProjectFile::Configuration*> chosen;
    for (const PBXProjectFile::Configuration& configuration : target.configurations) {
      // An explicit debugConfigurations list matches names exactly; without one the build-nature
      // rules decide from the name, the target and its settings through resolver_.
      const bool debug = options_.debugConfigurations
                             ? std::find(options_.debugConfigurations->begin(), options_.debugConfigurations->end(),
                                         configuration.name) != options_.debugConfigurations->end()
                             : XcodeBuildNature::isDebug(configuration.name, target, resolver_);
      if (debug) chosen.push_back(&configuration);
    }
    // With no debug configuration, the target gets a note and nothing linked, but all its
    // configurations are still excluded below.
    if (chosen.empty()) noteNothingLinked(target);
    for (const PBXProjectFile::Configuration& configuration : target.configurations) {
      // Comparing addresses is enough, because chosen holds pointers into this same configurations
      // vector.
      if (std::find(chosen.begin(), chosen.end(), &configuration) == chosen.end()) exclude(target, configuration);
    }
    for (const PBXProjectFile::Configuration* configuration : chosen) {
      // Summary and note lines start with this prefix, e.g. "App › Debug".
      const std::string prefix = target.name + " › " + configuration->name;
      link(target, *configuration, prefix);
      addPlistKeys(target, *configuration, prefix);
    }
  }

  // The new project text, when anything changes; throws when the edits do
  // not apply or their result is no project file.
  std::optional<std::string> projectText(PBXProjectCache& projects) {
    // New objects become edits only here, after every target has run. When no edit exists at all
    // the project text is unchanged and no change is planned for it.
    file_.addObjects(newObjects_, edits_);
    if (edits_.edits.empty()) return std::nullopt;
    std::string text = edits_.apply(file_.bytes());
    // The edited text is parsed again before it is used, so an edit that breaks the file fails the
    // plan instead of producing a broken project.
    projects.check(text);
    return text;
  }

  InstallPlan finish(std::string_view projectPath, const std::string& pbxproj, PBXProjectCache& projects) {
    InstallPlan plan;
    plan.kind = InstallerKind::xcode;
    plan.action = InstallPlan::Action::install;
    // The folder that holds the .xcodeproj; every Info.plist path in the plan is relative to it.
    plan.workingDirectory = sourceRoot_;
    if (std::optional<std::string> text = projectText(projects)) {
      plan.changes.push_back({InstallerPath::join(projectPath, "project.pbxproj"), pbxproj, std::move(*text)});
    }
    plan.summary = std::move(summary_);
    plan.notes = std::move(notes_);
    std::vector<InstallRecord::PlistEdit> plists;
    // Plists are handled after the project file, so their changes, notes and summary lines come
    // after those for project.pbxproj.
    XcodeInstaller::finishPlists(plistWork_, sourceRoot_, readFile_, options_, plan, plists);
    // A plan with no changes carries summary and notes but no record; status() reports such a
    // trial plan as installed.
    if (plan.changes.empty()) return plan;
    // This note goes ahead of the run's own notes, and the backup note goes after them.
    plan.notes.insert(plan.notes.begin(),
                      "No code changes: none of your Swift files are touched. Release builds don't include KestrelKit.");
    plan.notes.push_back("A backup of every changed file is kept, and Remove in Settings puts everything back.");
    InstallRecord record;
    record.kind = InstallerKind::xcode;
    record.version = 1;
    record.settings = std::move(settings_);
    record.createdKeys = std::move(createdKeys_);
    record.plists = std::move(plists);
    plan.record = std::move(record);
    return plan;
  }

 private:
  // Every id handed out is added to taken_, so two new objects in one run never share an id.
  std::string newID(const std::string& seed) {
    std::string id = PBXProjectFile::newID(seed, taken_);
    taken_.insert(id);
    return id;
  }

  // Adds `reference` as the last element of the dictionary's array under
  // `key`, or a new one-element array; true when the array is new.
  bool appendReference(const PBXNode& dict, std::string_view key, const std::string& reference) {
    // An existing array gets the reference as a new last element, indented from the key's line;
    // when the key holds no array, addEntry writes a one-element array under it.
    const PBXEntry* entry = dict.entry(key);
    if (entry != nullptr && entry->value->kind == PBXNode::Kind::array) {
      file_.insertElement(*entry->value, reference, indentationAt(file_.bytes(), planOffset(entry->keyStart)),
                          edits_);
      return false;
    }
    file_.addEntry(dict, key, PBXProjectFile::arrayText({reference}, file_.entryIndent(dict)), edits_);
    return true;
  }

  // The new dependency points at package_, so addPackage must have run before any addTarget.
  void addProduct(const PBXProjectFile::Target& target) {
    const std::string id = newID("quibo.product." + target.id);
    newObjects_["XCSwiftPackageProductDependency"].push_back(
        indent_ + id + " /* " + options_.productName + " */ = {\n" + indent_ +
        "\tisa = XCSwiftPackageProductDependency;\n" + indent_ + "\tpackage = " + package_.id + " /* " +
        package_.comment + " */;\n" + indent_ + "\tproductName = " + PBXProjectFile::quoted(options_.productName) +
        ";\n" + indent_ + "};\n");
    // A newly created dependency list is recorded per target name, e.g.
    // "target:App.packageProductDependencies".
    if (appendReference(*target.node, "packageProductDependencies", id + " /* " + options_.productName + " */")) {
      createdKeys_.push_back("target:" + target.name + ".packageProductDependencies");
    }
    summary_.push_back(target.name +
                       ": builds KestrelKit with the app. It is linked only into Debug builds; Release builds stay "
                       "exactly as they are.");
  }

  // Explains why a target got nothing: it lists every configuration and, for the automatic choice,
  // the ones whose names contain "debug" in any case but were still judged not to be debug.
  void noteNothingLinked(const PBXProjectFile::Target& target) {
    std::vector<std::string> names;
    std::vector<std::string> sayDebug;
    for (const PBXProjectFile::Configuration& configuration : target.configurations) {
      names.push_back(configuration.name);
      if (UnicodeText::lowercased(configuration.name).find("debug") != std::string::npos) {
        sayDebug.push_back(configuration.name);
      }
    }
    const std::string all = SeparatedText::joined(names, ", ");
    // With an explicit list the reason is only that no name matched, so the settings are not
    // mentioned.
    if (options_.debugConfigurations) {
      notes_.push_back(target.name + " has none of the configurations you picked (" +
                       SeparatedText::joined(*options_.debugConfigurations, ", ") + "); its configurations are " +
                       all + ", so nothing was linked.");
      return;
    }
    std::string why;
    // For configurations Debug and Release, with Debug rejected by its settings, the note adds
    // "(Debug says debug in its name, ...)".
    if (!sayDebug.empty()) {
      why = " (" + SeparatedText::joined(sayDebug, ", ") +
            " says debug in its name, but its build settings say it is optimised or validated for release, such "
            "as GCC_OPTIMIZATION_LEVEL not 0, so it was left out)";
    }
    notes_.push_back(target.name + " has no Debug configuration QUIBO could tell from its settings (its configurations are " +
                     all + ")" + why +
                     ", so nothing was linked. Pick the one you build for development in Settings › General › On "
                     "your phone.");
  }

  // Makes sure the configuration's own list setting `key` holds `wanted`:
  // an existing value becomes an array of what it held plus the missing
  // items, a missing one `fresh`. Gives the items added, none when nothing
  // was written.
  std::vector<std::string> ensureList(const PBXProjectFile::Target& target,
                                      const PBXProjectFile::Configuration& configuration, std::string_view key,
                                      const std::function<std::vector<std::string>(const std::vector<std::string>&)>& missing,
                                      const std::vector<std::string>& fresh) {
    const PBXNode& settings = *configuration.settings;
    // Only the configuration's own settings dict is looked at; "$(inherited)" at the head of a
    // fresh list keeps the inherited values in effect.
    const PBXEntry* entry = settings.entry(key);
    if (entry == nullptr) {
      std::vector<std::string> elements;
      for (const std::string& item : fresh) elements.push_back(PBXProjectFile::quoted(item));
      const std::string written = PBXProjectFile::arrayText(elements, file_.entryIndent(settings));
      file_.addEntry(settings, key, written, edits_);
      // The record keeps the target, the configuration, the key, no previous value and the text
      // written.
      settings_.push_back({target.name, configuration.name, std::string(key), std::nullopt, written});
      return fresh;
    }
    const PBXNode& value = *entry->value;
    // A string value is split into setting words, so "-ObjC -lz" counts as two flags; an array is
    // read one element at a time.
    const std::vector<std::string> words =
        value.kind == PBXNode::Kind::string ? PBXProjectFile::settingWords(value.text) : value.strings();
    const std::vector<std::string> added = missing(words);
    // When nothing is missing, nothing is written and nothing is recorded.
    if (added.empty()) return {};
    std::vector<std::string> elements;
    const std::string_view bytes = file_.bytes();
    // A string becomes an array of its words, each quoted; array elements keep their exact source
    // text.
    if (value.kind == PBXNode::Kind::string) {
      for (const std::string& word : words) elements.push_back(PBXProjectFile::quoted(word));
    } else {
      for (const PBXElement& element : value.elements) {
        elements.emplace_back(file_.source(*element.value));
      }
    }
    for (const std::string& item : added) elements.push_back(PBXProjectFile::quoted(item));
    // The new array is indented from the key's own line.
    const std::string written =
        PBXProjectFile::arrayText(elements, indentationAt(bytes, planOffset(entry->keyStart)));
    file_.replace(value, written, edits_);
    // file_ is const and the replacement only went into edits_, so source(value) still gives the
    // old text that the record keeps beside the new one.
    settings_.push_back({target.name, configuration.name, std::string(key),
                         std::string(file_.source(value)),
                         written});
    return added;
  }

  // Non-debug configurations get the product's .framework and .o names in
  // EXCLUDED_SOURCE_FILE_NAMES, so those builds leave the product out.
  void exclude(const PBXProjectFile::Target& target, const PBXProjectFile::Configuration& configuration) {
    const std::array<std::string, 2> names = XcodeInstaller::exclusionNames(options_.productName);
    const auto missing = [&names](const std::vector<std::string>& words) {
      std::vector<std::string> out;
      for (const std::string& name : names) {
        if (std::find(words.begin(), words.end(), name) == words.end()) out.push_back(name);
      }
      return out;
    };
    // A fresh list starts with $(inherited) so exclusions set higher up still hold; when both
    // names are already present nothing is written or summarised.
    if (ensureList(target, configuration, "EXCLUDED_SOURCE_FILE_NAMES", missing, {"$(inherited)", names[0], names[1]})
            .empty()) {
      return;
    }
    summary_.push_back(target.name + " › " + configuration.name + ": keeps " + options_.productName +
                       " out of this configuration's builds.");
  }

  void link(const PBXProjectFile::Target& target, const PBXProjectFile::Configuration& configuration,
            const std::string& prefix) {
    const std::string& product = options_.productName;
    // -ObjC and the framework pair are checked on their own, so a setting that already has -ObjC
    // gains only "-framework" and the product.
    const auto missing = [&product](const std::vector<std::string>& words) {
      std::vector<std::string> out;
      if (std::find(words.begin(), words.end(), "-ObjC") == words.end()) out.push_back("-ObjC");
      if (!XcodeInstaller::linksFramework(words, product)) {
        out.push_back("-framework");
        out.push_back(product);
      }
      return out;
    };
    std::vector<std::string> added =
        ensureList(target, configuration, "OTHER_LDFLAGS", missing, {"$(inherited)", "-ObjC", "-framework", product});
    if (added.empty()) return;
    // The added list starts with $(inherited) only when the list is fresh, and that entry is not
    // worth naming, so {"$(inherited)", "-ObjC", "-framework", "P"} is summarised as "adds -ObjC
    // -framework P".
    if (added.front() == "$(inherited)") added.erase(added.begin());
    summary_.push_back(prefix + " › Other Linker Flags: adds " + SeparatedText::joined(added, " ") + ".");
  }

  // Always writes a new entry; callers use it only for keys that buildSetting reports unset for
  // this configuration.
  void addSetting(const PBXProjectFile::Target& target, const PBXProjectFile::Configuration& configuration,
                  const std::string& key, const std::string& value) {
    const std::string written = PBXProjectFile::quoted(value);
    file_.addEntry(*configuration.settings, key, written, edits_);
    settings_.push_back({target.name, configuration.name, key, std::nullopt, written});
  }

  // The Info.plist side of one debug configuration: usage texts as
  // INFOPLIST_KEY_ settings when the target generates its Info.plist, and
  // what each Info.plist file must receive.
  void addPlistKeys(const PBXProjectFile::Target& target, const PBXProjectFile::Configuration& configuration,
                    const std::string& prefix) {
    // GENERATE_INFOPLIST_FILE counts only when it resolves to the exact string YES for this
    // configuration.
    const PBXNode* generateSetting = file_.buildSetting("GENERATE_INFOPLIST_FILE", target, configuration.name);
    const bool generate = generateSetting != nullptr && generateSetting->kind == PBXNode::Kind::string &&
                          generateSetting->text == "YES";
    const PBXNode* fileSetting = file_.buildSetting("INFOPLIST_FILE", target, configuration.name);
    std::optional<std::string> path;
    if (fileSetting != nullptr && fileSetting->kind == PBXNode::Kind::string) {
      // projectRelativePath strips a leading $(SRCROOT)/-style prefix and gives nothing when
      // another variable is left in the value.
      path = XcodeInstaller::projectRelativePath(fileSetting->text);
    }
    // The empty path names the project folder itself, no file.
    if (path && path->empty()) path.reset();
    // A setting we cannot turn into a path still names the developer's file:
    // adding our own INFOPLIST_FILE beside it would give the target a second
    // key or hide that file, so the texts go into settings and the Bonjour
    // services are left to the developer.
    const bool unresolved = fileSetting != nullptr && !path;

    // Without generation the file is the only place for the keys, so all usage texts and the
    // Bonjour services go into the job for that path.
    if (!generate) {
      if (path) {
        XcodeInstaller::updatePlistJob(*path, plistWork_, [&](XcodeInstaller::PlistJob& job) {
          for (const XcodeInstaller::UsageKey& pair : XcodeInstaller::usageKeys(options_)) job.strings.push_back(pair);
          job.arrays.emplace_back("NSBonjourServices", options_.bonjourServices);
          job.targets.push_back(target.name);
        });
        return;
      }
      notes_.push_back(prefix + " has no Info.plist file and doesn't generate one. Add NSBonjourServices (" +
                       services_ + ") and NSLocalNetworkUsageDescription by hand.");
      return;
    }

    // A generating target gets each usage text as an INFOPLIST_KEY_ setting, skipping keys already
    // set for the configuration or already present in its own Info.plist.
    std::vector<std::string> names;
    for (const auto& [key, text] : XcodeInstaller::usageKeys(options_)) {
      const std::string settingKey = "INFOPLIST_KEY_" + key;
      if (file_.buildSetting(settingKey, target, configuration.name) != nullptr) continue;
      if (path) {
        const InfoPlistEditor* plist = XcodeInstaller::cachedPlist(*path, plistWork_, sourceRoot_, readFile_);
        if (plist != nullptr && plist->element(key) != nullptr) continue;
      }
      addSetting(target, configuration, settingKey, text);
      // The summary uses the readable name, so NSMicrophoneUsageDescription reads as Microphone,
      // and it falls back to the raw key.
      const auto name = XcodeInstaller::usageKeyNames().find(key);
      names.push_back(name != XcodeInstaller::usageKeyNames().end() ? name->second : key);
    }
    if (!names.empty()) {
      summary_.push_back(prefix + " › Info.plist values: adds the " + joinedList(names) + " usage description" +
                         (names.size() >= 2 ? "s" : "") + ".");
    }
    // Bonjour services are an array, which goes into the file and not into a setting.
    if (path) {
      XcodeInstaller::updatePlistJob(*path, plistWork_, [&](XcodeInstaller::PlistJob& job) {
        job.arrays.emplace_back("NSBonjourServices", options_.bonjourServices);
        job.targets.push_back(target.name);
      });
    } else if (unresolved) {
      const std::string value = fileSetting->kind == PBXNode::Kind::string ? fileSetting->text
                                                                             : std::string(file_.source(*fileSetting));
      notes_.push_back(prefix + " has an Info.plist setting QUIBO can't resolve (" + value +
                       "). Add NSBonjourServices (" + services_ + ") to that file by hand.");
    } else {
      // With no Info.plist setting at all, the configuration is pointed at generatedPlistPath and
      // that file is created; jobs are keyed by path, so every target given this path shares one
      // job.
      addSetting(target, configuration, "INFOPLIST_FILE", options_.generatedPlistPath);
      XcodeInstaller::updatePlistJob(options_.generatedPlistPath, plistWork_, [&](XcodeInstaller::PlistJob& job) {
        job.create = true;
        job.arrays.emplace_back("NSBonjourServices", options_.bonjourServices);
        job.targets.push_back(target.name + " (" + configuration.name + ")");
      });
    }
  }

  const PBXProjectFile& file_;
  const XcodeInstallOptions& options_;
  std::string sourceRoot_;
  const XcodeBuildNature::ReadFile& readFile_;
  XcodeBuildNature::Resolver resolver_;
  std::string indent_;  // of the objects dictionary's entries
  std::string services_;
  // Byte edits against the unchanged project text, applied only in projectText.
  TextEdits edits_;
  // Ids already in the project plus every id this run has handed out.
  std::set<std::string, std::less<>> taken_;
  // New object texts keyed by isa, turned into edits in projectText.
  std::map<std::string, std::vector<std::string>, std::less<>> newObjects_;
  XcodeInstaller::PackageRef package_;
  std::vector<std::string> summary_;
  std::vector<std::string> notes_;
  // Each build setting written, for the install record.
  std::vector<InstallRecord::SettingEdit> settings_;
  std::vector<std::string> createdKeys_;
  // Info.plist jobs and cached reads, keyed by path relative to sourceRoot_.
  XcodeInstaller::PlistWork plistWork_;
};

}  // namespace

// Uses a cache that lives only for this call.
InstallPlan XcodeInstaller::plan(std::string_view projectPath, const std::string& pbxproj,
                                 const XcodeBuildNature::ReadFile& readFile) const {
  PBXProjectCache projects;
  return plan(projectPath, pbxproj, readFile, projects);
}

InstallPlan XcodeInstaller::plan(std::string_view projectPath, const std::string& pbxproj,
                                 const XcodeBuildNature::ReadFile& readFile, PBXProjectCache& projects) const {
  const PBXProjectFile& file = projects.parsed(pbxproj);
  const std::optional<std::string> rootID = file.rootObjectID();
  const PBXNode* root = file.rootObject();
  // A project without a dict root object has nowhere to put a package reference, so planning stops
  // here.
  if (!rootID || root == nullptr || root->kind != PBXNode::Kind::dict) {
    throw InstallerError::parse("no root project object");
  }
  // Selection throws for an unknown target name, or when no iOS app target is found.
  const std::vector<PBXProjectFile::Target> targets = selectedTargets(file, options);
  while (projectPath.size() > 1 && projectPath.back() == '/') projectPath.remove_suffix(1);
  // Trailing slashes are already gone, so "ios/App.xcodeproj/" gives the folder "ios".
  XcodeInstallRun run(file, options, projectFolder(projectPath), readFile);
  // Summaries name the project by its last path component, e.g. "App.xcodeproj".
  run.addPackage(*rootID, *root, PathText::lastComponent(projectPath));
  // A target named twice is worked on once: a second pass would add each
  // setting and dependency again beside the first.
  std::set<std::string, std::less<>> planned;
  // planned keys on target id, so a name given twice in options.targets is handled once.
  for (const PBXProjectFile::Target& target : targets) {
    if (planned.insert(target.id).second) run.addTarget(target);
  }
  return run.finish(projectPath, pbxproj, projects);
}

}  // namespace Kestrel
