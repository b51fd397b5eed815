#include "KestrelCore/Installers/Xcode/XcodeInstaller.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace Kestrel {
namespace {

constexpr std::string_view applicationProductType = "com.apple.product-type.application";

std::optional<std::string> stringSetting(const PBXProjectFile& file, const PBXProjectFile::Target& target,
                                         std::string_view name, const std::string& configuration) {
  const PBXNode* node = file.buildSetting(name, target, configuration);
  if (node == nullptr || node->kind != PBXNode::Kind::string) return std::nullopt;
  return node->text;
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

}  // namespace Kestrel
