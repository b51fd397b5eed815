/*
 * Reads a parsed package.json to get the app's merged dependency list, to tell whether the app
 * uses React Native or Expo, and to choose the package manager. usesReactNative and isExpo both
 * test the object that dependencies() builds. packageManager() looks at the packageManager field
 * first and at the lockfile names only when that field names no manager.
 */
#include "KestrelCore/Installers/ReactNative/ReactNativeInstaller.hpp"

#include <nlohmann/json.hpp>

namespace Kestrel {

nlohmann::json ReactNativeInstaller::dependencies(const nlohmann::json& packageJSON) {
  nlohmann::json merged = nlohmann::json::object();
  if (!packageJSON.is_object()) return merged;
  const auto dependencies = packageJSON.find("dependencies");
  // The dependencies object is copied whole first, so a devDependencies entry of the same name
  // written below replaces it: {"a":"1"} with devDependencies {"a":"2"} gives "a":"2".
  if (dependencies != packageJSON.end() && dependencies->is_object()) merged = *dependencies;
  const auto devDependencies = packageJSON.find("devDependencies");
  if (devDependencies != packageJSON.end() && devDependencies->is_object()) {
    for (const auto& [name, spec] : devDependencies->items()) merged[name] = spec;
  }
  return merged;
}

bool ReactNativeInstaller::usesReactNative(const nlohmann::json& packageJSON) {
  const nlohmann::json merged = dependencies(packageJSON);
  return merged.contains("react-native") || merged.contains("expo");
}

bool ReactNativeInstaller::isExpo(const nlohmann::json& packageJSON) { return dependencies(packageJSON).contains("expo"); }

ReactNativeInstaller::PackageManager ReactNativeInstaller::packageManager(
    const std::set<std::string, std::less<>>& lockfileNames, const std::optional<std::string>& packageManagerField) {
  if (packageManagerField) {
    // Only ASCII letters can lower-case to a manager's name, so ASCII
    // lower-casing decides exactly what full lower-casing would.
    std::string field = *packageManagerField;
    for (char& c : field) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    for (const PackageManager manager : allCases<PackageManager>()) {
      const std::string_view raw = rawValue(manager);
      if (field.starts_with(raw) && (field.size() == raw.size() || field[raw.size()] == '@')) return manager;
    }
  }
  // The lockfiles are checked in this fixed order, so a folder list holding both yarn.lock and
  // pnpm-lock.yaml gives pnpm.
  if (lockfileNames.contains("bun.lockb") || lockfileNames.contains("bun.lock")) return PackageManager::bun;
  if (lockfileNames.contains("pnpm-lock.yaml")) return PackageManager::pnpm;
  if (lockfileNames.contains("yarn.lock")) return PackageManager::yarn;
  return PackageManager::npm;
}

}  // namespace Kestrel
