#pragma once
// The installer of the debug-only helper into React Native and Expo apps.

#include <array>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "KestrelProtocol/Support/EnumText.hpp"

namespace Kestrel {

class ReactNativeInstaller {
 public:
  enum class PackageManager { npm, yarn, pnpm, bun };

  // package.json's "dependencies" object with every entry of its
  // "devDependencies" object put over it; either may be missing or of
  // another type, which counts as empty. Always an object.
  static nlohmann::json dependencies(const nlohmann::json& packageJSON);
  // Whether the merged dependencies name "react-native" or "expo".
  static bool usesReactNative(const nlohmann::json& packageJSON);
  static bool isReactNative(const nlohmann::json& packageJSON) { return usesReactNative(packageJSON); }

  // The manager a "packageManager" field names ("pnpm", or "pnpm@9.1.0", in
  // any case) wins over the lockfiles; among these, bun's come first, then
  // pnpm's, then yarn's; npm when nothing decides, so package-lock.json need
  // not be looked for.
  static PackageManager packageManager(const std::set<std::string, std::less<>>& lockfileNames,
                                       const std::optional<std::string>& packageManagerField);
  static PackageManager detectPackageManager(const std::set<std::string, std::less<>>& files,
                                             const std::optional<std::string>& packageManagerField) {
    return packageManager(files, packageManagerField);
  }
};

template <>
struct EnumText<ReactNativeInstaller::PackageManager> {
  static constexpr std::string_view typeName = "PackageManager";
  static constexpr std::array<std::string_view, 4> raw = {"npm", "yarn", "pnpm", "bun"};
};

}  // namespace Kestrel
