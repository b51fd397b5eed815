// Whether the helper is in a React Native or Expo app, and the one piece
// that is missing when it is only partly there.
#include <nlohmann/json.hpp>

#include "KestrelCore/Install/InstallerError.hpp"
#include "KestrelCore/Install/InstallerPath.hpp"
#include "KestrelCore/Installers/ReactNative/ExpoConfigEditor.hpp"
#include "KestrelCore/Installers/ReactNative/ReactNativeInstaller.hpp"

namespace Kestrel {
namespace {

using Installer = ReactNativeInstaller;

// missing means not listed as a string, stale means listed but due for replacement, and current
// means left as it is.
enum class DependencyState { missing, stale, current };

// A non-string listing, including the null used for absence, is missing. A spec of kind other is
// left alone as current. An npm range, or a blank string of kind missing, is stale. A release is
// stale only if our packageSpec is also a release with a newer tag: listed "1.2.0" against ours
// "1.3.0" is stale.
DependencyState dependencyState(const nlohmann::json& listed, const std::string& packageSpec) {
  using Kind = Installer::Source::Kind;
  if (!listed.is_string()) return DependencyState::missing;
  const Installer::Source current = Installer::source(listed.get<std::string>());
  switch (current.kind) {
    case Kind::other: return DependencyState::current;
    case Kind::npmRange:
    case Kind::missing: return DependencyState::stale;
    case Kind::release: break;
  }
  const Installer::Source ours = Installer::source(packageSpec);
  if (ours.kind != Kind::release) return DependencyState::current;
  return Installer::isOlder(current.payload, ours.payload) ? DependencyState::stale : DependencyState::current;
}

// The Expo config plugin, for an app whose import and dependency are in.
InstallStatus pluginStatus(const Installer::ReadFile& readFile, std::string_view directory) {
  // When app.json reads, it alone decides and the app.config files are never looked at. It is
  // partial only when app.json has an Expo section without the plugin.
  if (const std::optional<std::string> appJSON = readFile(InstallerPath::join(directory, "app.json"))) {
    const ExpoConfigEditor editor(*appJSON);
    if (editor.hasExpo() && !editor.hasPlugin()) {
      return InstallStatus::partial({"The quibo-react-native plugin in app.json (it builds the native overlay)."});
    }
    return InstallStatus::installed();
  }
  // The first of the two files that reads decides, so the .ts file counts only when the .js one is
  // missing.
  for (const std::string file : {"app.config.js", "app.config.ts"}) {
    const std::optional<std::string> text = readFile(InstallerPath::join(directory, file));
    if (!text) continue;
    if (Installer::namesPlugin(*text)) return InstallStatus::installed();
    return InstallStatus::partial({"The quibo-react-native plugin in " + file + " (it builds the native overlay)."});
  }
  // An app with no config file at all counts as installed.
  return InstallStatus::installed();
}

}  // namespace

InstallStatus ReactNativeInstaller::status(const Project& project, const ReadFile& readFile) const {
  nlohmann::json package;
  try {
    package = parsePackageJSON(project.packageJSON);
  } catch (const InstallerError&) {
    // An unparsable package.json reports the helper as not installed instead of throwing.
    return InstallStatus::notInstalled();
  }
  const nlohmann::json merged = dependencies(package);
  const auto listed = merged.find(std::string(packageName));
  const DependencyState dependency =
      dependencyState(listed == merged.end() ? nlohmann::json() : *listed, packageSpec);

  // Still started through Expo Router means no wrapper is in place; after
  // an install "main" names the wrapper, which holds the line itself.
  bool imported = false;
  // imported is left false when packageEntry(package) holds; otherwise the entry file that
  // findEntry picks is read from the project folder and searched for the marker.
  if (!packageEntry(package)) {
    const auto read = [&](const std::string& path) { return readFile(InstallerPath::join(project.directory, path)); };
    const std::optional<std::string> entry = findEntry(
        package, [&read](const std::string& path) { return read(path).has_value(); });
    const std::optional<std::string> text = entry ? read(*entry) : std::nullopt;
    imported = text && text->find(marker) != std::string::npos;
  }

  // Reported in a fixed order: dependency, then import, then, for Expo apps only, the plugin. A
  // missing dependency with no import is not installed at all.
  switch (dependency) {
    case DependencyState::missing:
      return imported ? InstallStatus::partial({"The quibo-react-native dev dependency."})
                      : InstallStatus::notInstalled();
    case DependencyState::stale:
      // listed can be dereferenced here, because stale comes only from a string listing.
      return InstallStatus::partial({"The helper from QUIBO's GitHub release (this project has " +
                                     listed->get<std::string>() + " from npm or an older release)."});
    case DependencyState::current: break;
  }
  if (!imported) return InstallStatus::partial({"The import in your entry file."});
  if (!isExpo(package)) return InstallStatus::installed();
  return pluginStatus(readFile, project.directory);
}

}  // namespace Kestrel
