/*
 * Static helpers shared by install planning and status checks on an Xcode project: which targets
 * are iOS apps and which are selected, whether the package or its product is already referenced,
 * and how linker flags and Info.plist paths are read. Info.plist work is gathered per path in a
 * PlistWork, where jobs hold keys and array values to add in first-use order and reads are cached
 * once per path. finishPlists then turns each job into a file change plus a summary line, or into
 * a note. A path from the project is checked against the install root before any read.
 */
#include "KestrelCore/Installers/Xcode/XcodeInstaller.hpp"

#include <algorithm>
#include <variant>

#include "KestrelCore/Install/InstallerError.hpp"
#include "KestrelCore/Install/InstallerPath.hpp"
#include "KestrelCore/Install/TextHelpers.hpp"
#include "KestrelProtocol/Support/PathText.hpp"
#include "KestrelProtocol/Support/SeparatedText.hpp"
#include "KestrelProtocol/Support/UnicodeText.hpp"

namespace Kestrel {
namespace {

constexpr std::string_view applicationProductType = "com.apple.product-type.application";

// Gives the setting only when it resolves to a plain string; an array or a missing key gives
// nothing.
std::optional<std::string> stringSetting(const PBXProjectFile& file, const PBXProjectFile::Target& target,
                                         std::string_view name, const std::string& configuration) {
  const PBXNode* node = file.buildSetting(name, target, configuration);
  if (node == nullptr || node->kind != PBXNode::Kind::string) return std::nullopt;
  return node->text;
}

// Gives an empty view when the node is not a dict or the key holds no string; the view points into
// node, which must outlive it.
std::string_view stringEntry(const PBXNode& node, std::string_view key) {
  const PBXNode* value = node.kind == PBXNode::Kind::dict ? node.value(key) : nullptr;
  return value != nullptr && value->kind == PBXNode::Kind::string ? std::string_view(value->text) : std::string_view();
}

// Each path is read and parsed at most once, and the result stays in work.cache, a missing file or
// a parse fault included; a path that leaves the root is never read and is cached as absent.
const XcodeInstaller::PlistRead& readPlistOnce(const std::string& path, XcodeInstaller::PlistWork& work,
                                               std::string_view sourceRoot, const XcodeBuildNature::ReadFile& readFile) {
  if (const auto found = work.cache.find(path); found != work.cache.end()) return found->second;
  XcodeInstaller::PlistRead read;
  if (!XcodeInstaller::leavesInstallRoot(sourceRoot, path)) read.text = readFile(InstallerPath::join(sourceRoot, path));
  if (read.text) {
    try {
      // A parse failure is kept as fault text rather than thrown, so finishPlists can turn it into
      // a note.
      read.editor = std::make_shared<const InfoPlistEditor>(*read.text);
    } catch (const InstallerError& error) {
      read.fault = error.description();
    }
  }
  return work.cache.emplace(path, std::move(read)).first->second;
}

// Keeps the first pair for each key, in order; two targets sharing one plist each push
// NSBonjourServices, and only the first array is used.
template <typename Pairs>
Pairs firstOfEachKey(const Pairs& pairs) {
  Pairs kept;
  for (const auto& pair : pairs) {
    const bool seen = std::any_of(kept.begin(), kept.end(), [&pair](const auto& k) { return k.first == pair.first; });
    if (!seen) kept.push_back(pair);
  }
  return kept;
}

}  // namespace

// Gives the folder that holds the .xcodeproj: "App.xcodeproj" and "/App.xcodeproj" give ".", and
// "ios/App.xcodeproj/" gives "ios".
std::string XcodeInstaller::projectFolder(std::string_view projectPath) {
  while (projectPath.size() > 1 && projectPath.back() == '/') projectPath.remove_suffix(1);
  const std::size_t slash = projectPath.rfind('/');
  if (slash == std::string_view::npos || slash == 0) return ".";
  return std::string(projectPath.substr(0, slash));
}

// Paths come from the project file, so one may climb out of the install root
// ("../../../etc/x").
bool XcodeInstaller::leavesInstallRoot(std::string_view sourceRoot, std::string_view path) {
  // Joins onto the fixed root "/install-root", so only the relative climb matters; with sourceRoot
  // "ios", "../../x" leaves the root and "../x" does not.
  return InstallerPath::leavesRoot("/install-root", InstallerPath::join(sourceRoot, path));
}

bool XcodeInstaller::isIOSAppTarget(const PBXProjectFile::Target& target, const PBXProjectFile& file) {
  // Only application product types count. The first configuration that has SUPPORTED_PLATFORMS or
  // SDKROOT decides, with platforms checked first, and a target that has neither is taken as iOS.
  if (target.productType != applicationProductType) return false;
  for (const PBXProjectFile::Configuration& configuration : target.configurations) {
    const auto sdkRoot = stringSetting(file, target, "SDKROOT", configuration.name);
    const auto platforms = stringSetting(file, target, "SUPPORTED_PLATFORMS", configuration.name);
    if (platforms) {
      return platforms->find("iphoneos") != std::string::npos || platforms->find("iphonesimulator") != std::string::npos;
    }
    // iphoneos and iphonesimulator both start with "iphone", and macosx does not.
    if (sdkRoot) return sdkRoot->starts_with("iphone");
  }
  return true;
}

std::vector<PBXProjectFile::Target> XcodeInstaller::selectedTargets(const PBXProjectFile& file,
                                                                   const XcodeInstallOptions& options) {
  std::vector<PBXProjectFile::Target> all = file.targets();
  std::vector<PBXProjectFile::Target> selected;
  // Named targets keep the order given and may be of any product type; one unknown name fails the
  // whole selection, and duplicates are dropped later by id in plan().
  if (options.targets) {
    for (const std::string& name : *options.targets) {
      const auto found = std::find_if(all.begin(), all.end(),
                                      [&name](const PBXProjectFile::Target& target) { return target.name == name; });
      if (found == all.end()) throw InstallerError::unknownTarget(name);
      selected.push_back(*found);
    }
    return selected;
  }
  for (PBXProjectFile::Target& target : all) {
    if (isIOSAppTarget(target, file)) selected.push_back(std::move(target));
  }
  if (selected.empty()) throw InstallerError::noAppTarget();
  return selected;
}

// Takes the text by value and parses its own copy, without a cache.
std::vector<std::string> XcodeInstaller::appTargets(std::string pbxproj) {
  const PBXProjectFile file(std::move(pbxproj));
  std::vector<std::string> names;
  for (const PBXProjectFile::Target& target : file.targets()) {
    if (isIOSAppTarget(target, file)) names.push_back(target.name);
  }
  return names;
}

std::vector<XcodeInstaller::PackageRef> XcodeInstaller::packageReference(const PBXProjectFile& file,
                                                                         const XcodeInstallOptions& options) {
  // A reference matches when its URL or path contains the product name in any case, or equals the
  // configured source's value exactly; product "Foo" matches a URL ending in "foo-ios.git".
  const std::string product = UnicodeText::lowercased(options.productName);
  const auto* remote = std::get_if<XcodeInstallOptions::PackageSource::Remote>(&options.package.value);
  const auto* local = std::get_if<XcodeInstallOptions::PackageSource::Local>(&options.package.value);
  struct Kind {
    std::string_view isa, key;
    const std::string* ownValue;
  };
  // Only the configured kind has an ownValue; the other kind can still match by name.
  const Kind kinds[] = {{"XCRemoteSwiftPackageReference", "repositoryURL", remote ? &remote->url : nullptr},
                        {"XCLocalSwiftPackageReference", "relativePath", local ? &local->relativePath : nullptr}};
  std::vector<PackageRef> found;
  for (const Kind& kind : kinds) {
    // Remote references are listed before local ones, so found.front() is remote when both kinds
    // match.
    for (const std::string& id : file.objectIDs(kind.isa)) {
      const PBXNode* node = file.objects().at(id).value;
      if (node->kind != PBXNode::Kind::dict) continue;
      const PBXNode* value = node->value(kind.key);
      if (value == nullptr || value->kind != PBXNode::Kind::string) continue;
      const bool named = UnicodeText::lowercased(value->text).find(product) != std::string::npos;
      if (named || (kind.ownValue != nullptr && value->text == *kind.ownValue)) {
        found.push_back({id, packageReferenceComment(kind.isa, *node)});
      }
    }
  }
  return found;
}

// True when the target's packageProductDependencies list points at an
// XCSwiftPackageProductDependency whose productName equals the product exactly; the package that
// dependency belongs to is not checked.
bool XcodeInstaller::productDependency(const PBXProjectFile::Target& target, const PBXProjectFile& file,
                                       const XcodeInstallOptions& options) {
  const PBXNode* list = target.node != nullptr && target.node->kind == PBXNode::Kind::dict
                            ? target.node->value("packageProductDependencies")
                            : nullptr;
  if (list == nullptr || list->kind != PBXNode::Kind::array) return false;
  for (const PBXElement& element : list->elements) {
    if (element.value->kind != PBXNode::Kind::string) continue;
    const auto object = file.objects().find(element.value->text);
    if (object == file.objects().end() || object->second.value->kind != PBXNode::Kind::dict) continue;
    const PBXNode& node = *object->second.value;
    const PBXNode* name = node.value("productName");
    if (stringEntry(node, "isa") == "XCSwiftPackageProductDependency" && name != nullptr &&
        name->kind == PBXNode::Kind::string && name->text == options.productName) {
      return true;
    }
  }
  return false;
}

void XcodeInstaller::updatePlistJob(const std::string& path, PlistWork& work,
                                    const std::function<void(PlistJob&)>& change) {
  // try_emplace makes an empty job on first use, and order keeps that first-use order, which
  // finishPlists follows.
  auto [job, added] = work.jobs.try_emplace(path);
  if (added) work.order.push_back(path);
  change(job->second);
}

const InfoPlistEditor* XcodeInstaller::cachedPlist(const std::string& path, PlistWork& work,
                                                   std::string_view sourceRoot, const XcodeBuildNature::ReadFile& readFile) {
  return readPlistOnce(path, work, sourceRoot, readFile).editor.get();
}

// Base text for a plist the plan creates: an empty top-level dict.
const std::string& XcodeInstaller::emptyPlist() {
  static const std::string text =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
      "<plist version=\"1.0\">\n"
      "<dict>\n"
      "</dict>\n"
      "</plist>\n";
  return text;
}

void XcodeInstaller::finishPlists(PlistWork& work, std::string_view sourceRoot, const XcodeBuildNature::ReadFile& readFile,
                                  const XcodeInstallOptions& options, InstallPlan& plan,
                                  std::vector<InstallRecord::PlistEdit>& plists) {
  const std::string services = SeparatedText::joined(options.bonjourServices, ", ");
  for (const std::string& path : work.order) {
    const PlistJob& job = work.jobs.at(path);
    const PlistRead& read = readPlistOnce(path, work, sourceRoot, readFile);
    const bool existed = read.text.has_value();
    // A path outside the root is never read, nor created.
    if (XcodeInstaller::leavesInstallRoot(sourceRoot, path)) {
      plan.notes.push_back(outsideProjectSentence({path}) + " Add NSBonjourServices (" + services + ") to it by hand.");
      continue;
    }
    // A file that cannot be read is created only when its job asks for it, which only the
    // generated plist path does.
    if (!existed && !job.create) {
      plan.notes.push_back("Couldn't read " + path + ". Add NSBonjourServices (" + services + ") to it by hand.");
      continue;
    }
    const std::string& before = existed ? *read.text : emptyPlist();
    InfoPlistEditor::Added added;
    try {
      // A stored parse fault goes through the same catch as a failing edit and becomes a note.
      if (read.fault) throw InstallerError::unsupported(*read.fault);
      const std::shared_ptr<const InfoPlistEditor> editor =
          read.editor != nullptr ? read.editor : std::make_shared<const InfoPlistEditor>(before);
      added = editor->adding(firstOfEachKey(job.strings), firstOfEachKey(job.arrays));
    } catch (const InstallerError& error) {
      std::string_view fault = error.description();
      if (fault.ends_with('.')) fault.remove_suffix(1);
      plan.notes.push_back(path + ": " + std::string(fault) + ". Add NSBonjourServices (" + services + ") by hand.");
      continue;
    }
    // An existing file that gains nothing gives no change; a created file is always written.
    if (existed && added.text == before) continue;
    // The record holds the keys and array values added, and whether the file is new.
    plists.push_back({path, added.keys, added.arrayValues, !existed});
    plan.changes.push_back({InstallerPath::join(sourceRoot, path),
                            existed ? std::optional<std::string>(before) : std::nullopt, added.text});
    if (!existed) {
      plan.summary.push_back("Creates " + path + " with the Bonjour service " + services + "; only Debug builds of " +
                             joinedList(job.targets) + " use it.");
      continue;
    }
    std::vector<std::string> names;
    // Only usage-description keys are named, so other keys in added.keys are left out of the
    // summary.
    for (const std::string& key : added.keys) {
      if (const auto name = usageKeyNames().find(key); name != usageKeyNames().end()) names.push_back(name->second);
    }
    std::vector<std::string> parts;
    if (!names.empty()) {
      parts.push_back("the " + joinedList(names) + " usage description" + (names.size() >= 2 ? "s" : ""));
    }
    if (const auto values = added.arrayValues.find("NSBonjourServices");
        values != added.arrayValues.end() && !values->second.empty()) {
      parts.push_back(SeparatedText::joined(values->second, ", ") + " to Bonjour services (NSBonjourServices)");
    }
    // Reads like "Info.plist: adds the Microphone usage description and _a._tcp to Bonjour
    // services (NSBonjourServices)."
    plan.summary.push_back(path + ": adds " + joinedList(parts) + ".");
  }
}

std::vector<XcodeInstaller::UsageKey> XcodeInstaller::usageKeys(const XcodeInstallOptions& options) {
  // Without voice only the local network text is asked for.
  if (!options.includeVoice) return {{"NSLocalNetworkUsageDescription", options.localNetworkText}};
  return allUsageKeys(options);
}

std::vector<XcodeInstaller::UsageKey> XcodeInstaller::allUsageKeys(const XcodeInstallOptions& options) {
  return {{"NSLocalNetworkUsageDescription", options.localNetworkText},
          {"NSMicrophoneUsageDescription", options.microphoneText},
          {"NSSpeechRecognitionUsageDescription", options.speechText}};
}

const std::map<std::string, std::string, std::less<>>& XcodeInstaller::usageKeyNames() {
  static const std::map<std::string, std::string, std::less<>> names = {
      {"NSLocalNetworkUsageDescription", "Local Network"},
      {"NSMicrophoneUsageDescription", "Microphone"},
      {"NSSpeechRecognitionUsageDescription", "Speech Recognition"},
  };
  return names;
}

std::string XcodeInstaller::packageReferenceComment(std::string_view isa, const PBXNode& node) {
  if (isa == "XCLocalSwiftPackageReference") {
    return "XCLocalSwiftPackageReference \"" + std::string(stringEntry(node, "relativePath")) + "\"";
  }
  return "XCRemoteSwiftPackageReference \"" + std::string(repositoryName(stringEntry(node, "repositoryURL"))) + "\"";
}

// "a/b/Tool.git" gives "Tool"; a URL whose last component is "/" gives an empty name.
std::string_view XcodeInstaller::repositoryName(std::string_view url) {
  std::string_view name = PathText::lastComponent(url);
  if (name == "/") return {};
  if (name.ends_with(".git")) name.remove_suffix(4);
  return name;
}

// Product "P" gives "P.framework" and "P.o".
std::array<std::string, 2> XcodeInstaller::exclusionNames(std::string_view productName) {
  return {std::string(productName) + ".framework", std::string(productName) + ".o"};
}

// Matches "-framework P" as a single word or as two consecutive words; {"-framework", "P"} and
// {"-framework P"} match, while {"-frameworkP"} does not.
bool XcodeInstaller::linksFramework(const std::vector<std::string>& words, std::string_view productName) {
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string_view word = words[i];
    // 11 is the length of "-framework ".
    if (word.starts_with("-framework ") && word.substr(11) == productName) return true;
    if (word == "-framework" && i + 1 < words.size() && words[i + 1] == productName) return true;
  }
  return false;
}

// " $(SRCROOT)/App/Info.plist " gives "App/Info.plist", and "$(TARGET_NAME)/Info.plist" gives
// nothing because a variable is left.
std::optional<std::string> XcodeInstaller::projectRelativePath(std::optional<std::string_view> value) {
  if (!value) return std::nullopt;
  std::string_view text = trimmedSpacesAndTabs(*value);
  if (text.empty()) return std::nullopt;
  // Each prefix is tried once, in this order, against what the earlier ones left.
  for (std::string_view prefix : {"$(SRCROOT)/", "${SRCROOT}/", "$(PROJECT_DIR)/", "${PROJECT_DIR}/", "$SRCROOT/"}) {
    if (text.starts_with(prefix)) text.remove_prefix(prefix.size());
  }
  if (text.find('$') != std::string_view::npos) return std::nullopt;
  return std::string(text);
}

}  // namespace Kestrel
