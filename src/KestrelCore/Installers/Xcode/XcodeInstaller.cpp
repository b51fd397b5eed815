#include "KestrelCore/Installers/Xcode/XcodeInstaller.hpp"

#include <algorithm>
#include <variant>

#include "KestrelCore/Install/InstallerError.hpp"
#include "KestrelCore/Install/TextHelpers.hpp"
#include "KestrelProtocol/Support/PathText.hpp"
#include "KestrelProtocol/Support/UnicodeText.hpp"

namespace Kestrel {
namespace {

constexpr std::string_view applicationProductType = "com.apple.product-type.application";

std::optional<std::string> stringSetting(const PBXProjectFile& file, const PBXProjectFile::Target& target,
                                         std::string_view name, const std::string& configuration) {
  const PBXNode* node = file.buildSetting(name, target, configuration);
  if (node == nullptr || node->kind != PBXNode::Kind::string) return std::nullopt;
  return node->text;
}

std::string_view stringEntry(const PBXNode& node, std::string_view key) {
  const PBXNode* value = node.kind == PBXNode::Kind::dict ? node.value(key) : nullptr;
  return value != nullptr && value->kind == PBXNode::Kind::string ? std::string_view(value->text) : std::string_view();
}

// The last non-empty "/" part, less one ".git".
std::string_view repositoryName(std::string_view url) {
  std::string_view name = PathText::lastComponent(url);
  if (name == "/") return {};
  if (name.ends_with(".git")) name.remove_suffix(4);
  return name;
}

}  // namespace

bool XcodeInstaller::isIOSAppTarget(const PBXProjectFile::Target& target, const PBXProjectFile& file) {
  if (target.productType != applicationProductType) return false;
  for (const PBXProjectFile::Configuration& configuration : target.configurations) {
    const auto sdkRoot = stringSetting(file, target, "SDKROOT", configuration.name);
    const auto platforms = stringSetting(file, target, "SUPPORTED_PLATFORMS", configuration.name);
    if (platforms) {
      return platforms->find("iphoneos") != std::string::npos || platforms->find("iphonesimulator") != std::string::npos;
    }
    if (sdkRoot) return sdkRoot->starts_with("iphone");
  }
  return true;
}

std::vector<PBXProjectFile::Target> XcodeInstaller::selectedTargets(const PBXProjectFile& file,
                                                                   const XcodeInstallOptions& options) {
  std::vector<PBXProjectFile::Target> all = file.targets();
  std::vector<PBXProjectFile::Target> selected;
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
  const std::string product = UnicodeText::lowercased(options.productName);
  const auto* remote = std::get_if<XcodeInstallOptions::PackageSource::Remote>(&options.package.value);
  const auto* local = std::get_if<XcodeInstallOptions::PackageSource::Local>(&options.package.value);
  struct Kind {
    std::string_view isa, key;
    const std::string* ownValue;
  };
  const Kind kinds[] = {{"XCRemoteSwiftPackageReference", "repositoryURL", remote ? &remote->url : nullptr},
                        {"XCLocalSwiftPackageReference", "relativePath", local ? &local->relativePath : nullptr}};
  std::vector<PackageRef> found;
  for (const Kind& kind : kinds) {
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

std::vector<XcodeInstaller::UsageKey> XcodeInstaller::usageKeys(const XcodeInstallOptions& options) {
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

std::array<std::string, 2> XcodeInstaller::exclusionNames(std::string_view productName) {
  return {std::string(productName) + ".framework", std::string(productName) + ".o"};
}

bool XcodeInstaller::linksFramework(const std::vector<std::string>& words, std::string_view productName) {
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string_view word = words[i];
    if (word.starts_with("-framework ") && word.substr(11) == productName) return true;
    if (word == "-framework" && i + 1 < words.size() && words[i + 1] == productName) return true;
  }
  return false;
}

std::optional<std::string> XcodeInstaller::projectRelativePath(std::optional<std::string_view> value) {
  if (!value) return std::nullopt;
  std::string_view text = trimmedSpacesAndTabs(*value);
  if (text.empty()) return std::nullopt;
  for (std::string_view prefix : {"$(SRCROOT)/", "${SRCROOT}/", "$(PROJECT_DIR)/", "${PROJECT_DIR}/", "$SRCROOT/"}) {
    if (text.starts_with(prefix)) text.remove_prefix(prefix.size());
  }
  if (text.find('$') != std::string_view::npos) return std::nullopt;
  return std::string(text);
}

}  // namespace Kestrel
