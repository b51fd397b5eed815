// What the installer reads of a project folder, how it classifies the
// helper's dependency spec, and the package managers' commands.
#include <algorithm>
#include <array>
#include <limits>
#include <map>

#include <nlohmann/json.hpp>

#include "KestrelCore/Install/InstallerError.hpp"
#include "KestrelCore/Install/InstallerFileSystem.hpp"
#include "KestrelCore/Install/InstallerPath.hpp"
#include "KestrelCore/Install/PBXProjectFile.hpp"
#include "KestrelCore/Installers/ReactNative/ReactNativeInstaller.hpp"
#include "KestrelCore/Installers/ReactNative/ReactNativeText.hpp"
#include "KestrelCore/Installers/Xcode/XcodeBuildNature.hpp"
#include "KestrelCore/Installers/Xcode/XcodeInstaller.hpp"
#include "KestrelProtocol/Support/CompiledPatterns.hpp"
#include "KestrelProtocol/Support/UTF8PatternSearch.hpp"
#include "KestrelProtocol/Support/UnicodeText.hpp"
#include "KestrelProtocol/Support/UntypedJSON.hpp"

namespace Kestrel {
namespace {

// The names looked for in the project folder and in every folder above it up to the root; each one
// found goes into the project's lockfileNames.
constexpr std::array<std::string_view, 6> projectLockfileNames = {
    "bun.lockb", "bun.lock", "pnpm-lock.yaml", "yarn.lock", "package-lock.json", "pnpm-workspace.yaml"};

// The folder above `folder`: "." when nothing is left, "/" above an
// absolute top folder, which is its own parent so the walk ends there.
std::string parentOfFolder(std::string_view folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.remove_suffix(1);
  // Trailing slashes go first, so "a/b/" is read as "a/b" and gives "a"; "a" gives ".", "/a" gives
  // "/", and "/" stays "/" because a single character is never trimmed.
  const std::size_t slash = folder.rfind('/');
  if (slash == std::string_view::npos) return ".";
  if (slash == 0) return "/";
  return std::string(folder.substr(0, slash));
}

// Lists the folder, then each parent in turn, each joined under root, and keeps the names that
// match the list above. A folder that cannot be listed is skipped rather than failing. The set
// holds each name once even when several levels have it. For example, "apps/mobile" lists
// "apps/mobile", then "apps", then ".".
std::set<std::string, std::less<>> lockfilesUpToRoot(std::string_view directory, const InstallerFileSystem& fs,
                                                      std::string_view root) {
  std::set<std::string, std::less<>> found;
  std::string current(directory);
  while (true) {
    if (const auto listing = fs.list(InstallerPath::join(root, current))) {
      for (const std::string& name : *listing) {
        if (std::find(projectLockfileNames.begin(), projectLockfileNames.end(), name) != projectLockfileNames.end()) {
          found.insert(name);
        }
      }
    }
    // "." is the root itself, so the walk ends once it has been listed.
    if (current == "." || current.empty()) break;
    std::string parent = parentOfFolder(current);
    // An absolute start reaches "/", whose parent is itself; without this check the loop would
    // never end.
    if (parent == current) break;
    current = std::move(parent);
  }
  return found;
}

// Matches a whole release download address and captures its tag, the piece between
// "/releases/download/" and the file name; the file has to be packageName, a dash, anything
// without a slash, then ".tgz". Both statics are built on the first call and shared after that.
const CompiledPatterns& releasePatterns() {
  // Built from the settings once; the escapes keep the address and the
  // repository path literal.
  static const std::string release = "^" + ReactNativeText::patternLiteral(ReactNativeInstaller::sourceHostingBase) +
                                     ReactNativeText::patternLiteral(ReactNativeInstaller::repository) +
                                     "/releases/download/([^/]+)/" +
                                     ReactNativeText::patternLiteral(ReactNativeInstaller::packageName) +
                                     R"(-[^/]+\.tgz$)";
  static const CompiledPatterns& set = CompiledPatterns::make(std::array<std::string_view, 1>{release});
  return set;
}

icu::RegexMatcher& releaseMatcher() {
  // An ICU RegexMatcher holds the state of its current match, so each thread gets its own matchers
  // over the one compiled set.
  thread_local CompiledPatterns::Matchers matchers(releasePatterns());
  return matchers[0];
}

// The numbers of a version's pieces: the leading digits of each piece
// between dots, 0 without digits or past 64 bits.
std::vector<std::uint64_t> versionPieces(std::string_view version) {
  // For example, "1.10.0-rc1" gives [1, 10, 0], because "0-rc1" stops at the dash, and "v2.3"
  // gives [0, 3].
  std::vector<std::uint64_t> pieces;
  std::size_t start = 0;
  while (start <= version.size()) {
    std::size_t dot = version.find('.', start);
    if (dot == std::string_view::npos) dot = version.size();
    const std::string_view piece = version.substr(start, dot - start);
    start = dot + 1;
    // Empty pieces from "..", a leading or trailing dot, or an empty string add nothing, so ""
    // gives an empty vector and "1..2" gives [1, 2].
    if (piece.empty()) continue;
    std::uint64_t number = 0;
    for (const char c : piece) {
      if (c < '0' || c > '9') break;
      const auto digit = static_cast<std::uint64_t>(c - '0');
      // This tests number * 10 + digit against the 64-bit limit before computing it; on overflow
      // the whole piece counts as 0.
      if (number > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
        number = 0;
        break;
      }
      number = number * 10 + digit;
    }
    pieces.push_back(number);
  }
  return pieces;
}

// Reads each file once however many targets name it.
class PlistProbe {
 public:
  // Results are keyed by the path before it is joined under root. One probe is shared by every
  // project and by the folder fallback during a single iosInfoPlists call.
  PlistProbe(const InstallerFileSystem& fs, std::string_view root) : fs_(fs), root_(root) {}

  bool readable(const std::string& path) {
    const auto known = seen_.find(path);
    if (known != seen_.end()) return known->second;
    // Only whether the read succeeded is kept; the text is dropped.
    const bool found = fs_.read(InstallerPath::join(root_, path)).has_value();
    seen_.emplace(path, found);
    return found;
  }

 private:
  const InstallerFileSystem& fs_;
  std::string root_;
  std::map<std::string, bool, std::less<>> seen_;
};

// The Info.plist files the project's iOS app targets name, each the first
// usable INFOPLIST_FILE of its debug configurations first.
void appTargetPlists(const PBXProjectFile& file, std::string_view iosFolder, const InstallerFileSystem& fs,
                     std::string_view root, PlistProbe& probe, std::vector<std::string>& found,
                     std::vector<std::string>& outside) {
  // The resolver reads project files under root when isDebug needs them to decide what a
  // configuration is.
  XcodeBuildNature::Resolver resolver(file, std::string(iosFolder), [&fs, root](const std::string& path) {
    return fs.read(InstallerPath::join(root, path));
  });
  for (const PBXProjectFile::Target& target : file.targets()) {
    if (!XcodeInstaller::isIOSAppTarget(target, file)) continue;
    std::vector<const PBXProjectFile::Configuration*> ordered;
    std::vector<const PBXProjectFile::Configuration*> others;
    // Debug configurations are tried first, in their own order, and the rest after them, so a
    // Debug INFOPLIST_FILE wins over a Release one.
    for (const PBXProjectFile::Configuration& configuration : target.configurations) {
      (XcodeBuildNature::isDebug(configuration.name, target, resolver) ? ordered : others).push_back(&configuration);
    }
    ordered.insert(ordered.end(), others.begin(), others.end());
    for (const PBXProjectFile::Configuration* configuration : ordered) {
      const PBXNode* setting = file.buildSetting("INFOPLIST_FILE", target, configuration->name);
      // An absent setting, or one that is not a plain string, moves on to the next configuration.
      if (setting == nullptr || setting->kind != PBXNode::Kind::string) continue;
      const std::optional<std::string> path = XcodeInstaller::projectRelativePath(setting->text);
      if (!path || path->empty()) continue;
      // The first usable value decides for the target, even when its file is
      // missing; one that reaches outside the project names no file.
      const std::string listed = "ios/" + *path;
      // An absolute path is kept as written and one that climbs out through ".." is collapsed;
      // either goes into outside once and never into found.
      if (path->starts_with('/') || InstallerPath::leavesFolder(listed)) {
        const std::string named = path->starts_with('/') ? *path : InstallerPath::collapsed(listed);
        if (std::find(outside.begin(), outside.end(), named) == outside.end()) outside.push_back(named);
      } else if (probe.readable(InstallerPath::join(iosFolder, *path)) &&
                 std::find(found.begin(), found.end(), listed) == found.end()) {
        found.push_back(listed);
      }
      // Reached for every usable value, readable or not, so a target never falls through to its
      // later configurations.
      break;
    }
  }
}

// The fallback when no target named a readable plist. It skips Pods, build, test folders, projects
// and workspaces, and keeps the subfolders that hold a readable Info.plist. A subfolder named like
// a .xcodeproj wins, for example MyApp beside MyApp.xcodeproj. Otherwise a result comes back only
// when exactly one subfolder is kept, so two candidates give nothing.
std::vector<std::string> folderPlist(const std::vector<std::string>& listing, std::string_view iosFolder,
                                     PlistProbe& probe) {
  std::vector<std::string> kept;
  std::vector<std::string> projectNames;
  for (const std::string& name : listing) {
    // 10 is the length of ".xcodeproj".
    if (name.ends_with(".xcodeproj")) projectNames.push_back(name.substr(0, name.size() - 10));
    if (name == "Pods" || name == "build" || name.ends_with("Tests") || name.ends_with(".xcodeproj") ||
        name.ends_with(".xcworkspace")) {
      continue;
    }
    if (probe.readable(InstallerPath::join(iosFolder, name + "/Info.plist"))) kept.push_back(name);
  }
  for (const std::string& projectName : projectNames) {
    if (std::find(kept.begin(), kept.end(), projectName) != kept.end()) return {"ios/" + projectName + "/Info.plist"};
  }
  if (kept.size() == 1) return {"ios/" + kept.front() + "/Info.plist"};
  return {};
}

}  // namespace

// Convenience overload whose project cache lasts only for this call.
ReactNativeInstaller::Project ReactNativeInstaller::project(std::string_view directory, const InstallerFileSystem& fs,
                                                            std::string_view root) {
  PBXProjectCache projects;
  return project(directory, fs, root, projects);
}

// Every path is relative to directory, joined under root; only a missing package.json throws, and
// every other piece is just recorded as found or not.
ReactNativeInstaller::Project ReactNativeInstaller::project(std::string_view directory, const InstallerFileSystem& fs,
                                                            std::string_view root, PBXProjectCache& projects) {
  const auto inProject = [&](std::string_view path) {
    return InstallerPath::join(root, InstallerPath::join(directory, path));
  };
  std::optional<std::string> packageText = fs.read(inProject("package.json"));
  // The error names the path relative to root, without root itself.
  if (!packageText) throw InstallerError::unreadable(InstallerPath::join(directory, "package.json"));
  Project project;
  project.directory = std::string(directory);
  project.packageJSON = std::move(*packageText);
  project.lockfileNames = lockfilesUpToRoot(directory, fs, root);
  // Only the presence of the script is recorded; it is not run here.
  project.autoInstallerAvailable = fs.read(inProject("node_modules/quibo-react-native/scripts/install.js")).has_value();
  project.hasPodfile = fs.read(inProject("ios/Podfile")).has_value();
  project.iosInfoPlists =
      iosInfoPlists(InstallerPath::join(directory, "ios"), fs, root, projects, &project.outsideInfoPlists);
  return project;
}

std::vector<std::string> ReactNativeInstaller::iosInfoPlists(std::string_view iosFolder, const InstallerFileSystem& fs,
                                                             std::string_view root) {
  PBXProjectCache projects;
  return iosInfoPlists(iosFolder, fs, root, projects);
}

// An ios folder that cannot be listed gives nothing. Each .xcodeproj except Pods.xcodeproj adds
// the plists of its app targets, provided its project.pbxproj reads and parses; the cache lets the
// same text be parsed only once. A project that fails to parse is skipped. When outside is null,
// those paths go to a local sink and are dropped.
std::vector<std::string> ReactNativeInstaller::iosInfoPlists(std::string_view iosFolder, const InstallerFileSystem& fs,
                                                             std::string_view root, PBXProjectCache& projects,
                                                             std::vector<std::string>* outside) {
  const std::optional<std::vector<std::string>> listing = fs.list(InstallerPath::join(root, iosFolder));
  if (!listing) return {};
  PlistProbe probe(fs, root);
  std::vector<std::string> found;
  std::vector<std::string> ignored;
  for (const std::string& name : *listing) {
    if (!name.ends_with(".xcodeproj") || name == "Pods.xcodeproj") continue;
    const std::optional<std::string> text =
        fs.read(InstallerPath::join(root, InstallerPath::join(iosFolder, name + "/project.pbxproj")));
    if (!text) continue;
    const PBXProjectFile* file = nullptr;
    try {
      file = &projects.parsed(*text);
    } catch (const InstallerError&) {
      continue;
    }
    appTargetPlists(*file, iosFolder, fs, root, probe, found, outside != nullptr ? *outside : ignored);
  }
  // Plists that are only outside the project leave found empty, so the folder fallback still runs.
  if (!found.empty()) return found;
  return folderPlist(*listing, iosFolder, probe);
}

// A JSON syntax error and a top level that is not an object, such as an array, both turn into the
// same parse error.
nlohmann::json ReactNativeInstaller::parsePackageJSON(std::string_view text) {
  nlohmann::json package;
  try {
    package = UntypedJSON::parse(text);
  } catch (const std::exception&) {
    throw InstallerError::parse("package.json isn't valid JSON");
  }
  if (!package.is_object()) throw InstallerError::parse("package.json isn't valid JSON");
  return package;
}

// An absent or blank spec gives a default Source. A release download address gives release, with
// the tag as its payload. Anything else containing '/' or ':', such as "github:x/y" or a file:
// path, gives other. The rest, such as "^1.2.0", gives npmRange. Payloads are the spec with its
// surrounding blanks trimmed.
ReactNativeInstaller::Source ReactNativeInstaller::source(const std::optional<std::string>& spec) {
  if (!spec) return {};
  const std::string_view trimmed = UnicodeText::trimmedBlanks(*spec);
  if (trimmed.empty()) return {};
  {
    // The block ends the search before the fallback checks run.
    UTF8PatternSearch search(releaseMatcher(), trimmed);
    if (search.next()) {
      // Without a captured tag the code falls through, and an address always has a '/', so it
      // becomes other.
      if (const std::optional<std::string_view> tag = search.group(1)) return {Source::Kind::release, std::string(*tag)};
    }
  }
  const bool elsewhere = trimmed.find('/') != std::string_view::npos || trimmed.find(':') != std::string_view::npos;
  return {elsewhere ? Source::Kind::other : Source::Kind::npmRange, std::string(trimmed)};
}

// Pieces are compared in order, a missing piece counting as 0. So "1.2" equals "1.2.0", "1.2" is
// older than "1.10", and "1.2.0-beta" equals "1.2.0". Equal versions are never older.
bool ReactNativeInstaller::isOlder(std::string_view a, std::string_view b) {
  const std::vector<std::uint64_t> left = versionPieces(a);
  const std::vector<std::uint64_t> right = versionPieces(b);
  for (std::size_t i = 0; i < std::max(left.size(), right.size()); ++i) {
    const std::uint64_t x = i < left.size() ? left[i] : 0;
    const std::uint64_t y = i < right.size() ? right[i] : 0;
    if (x != y) return x < y;
  }
  return false;
}

// Builds the same shape that releasePatterns matches, so for a version without '/'
// source(releaseURL(v)) reads back as a release with tag v.
std::string ReactNativeInstaller::releaseURL(std::string_view version) {
  std::string url(sourceHostingBase);
  url.append(repository).append("/releases/download/").append(version).append("/");
  url.append(packageName).append("-").append(version).append(".tgz");
  return url;
}

// Bun takes a lower-case "-d"; the final return covers values outside the enumerators.
std::string_view ReactNativeInstaller::devFlag(PackageManager manager) noexcept {
  switch (manager) {
    case PackageManager::npm: return "--save-dev";
    case PackageManager::yarn: return "-D";
    case PackageManager::pnpm: return "-D";
    case PackageManager::bun: return "-d";
  }
  return "-D";
}

ReactNativeInstaller::Command ReactNativeInstaller::addCommand(PackageManager manager,
                                                               const std::vector<std::string>& specs, bool dev) {
  // npm uses "install" and the others "add", so an npm dev install reads {rawValue(npm),
  // "install", "--save-dev", specs...}.
  Command command{std::string(rawValue(manager)), manager == PackageManager::npm ? "install" : "add"};
  if (dev) command.emplace_back(devFlag(manager));
  command.insert(command.end(), specs.begin(), specs.end());
  return command;
}

ReactNativeInstaller::Command ReactNativeInstaller::expoAddCommand(PackageManager manager,
                                                                   const std::vector<std::string>& specs) {
  // The specs come before "--", and the manager's dev flag comes after it for expo to pass on to
  // the package manager.
  Command command{"npx", "expo", "install"};
  command.insert(command.end(), specs.begin(), specs.end());
  command.emplace_back("--");
  command.emplace_back(devFlag(manager));
  return command;
}

ReactNativeInstaller::InstallCommand ReactNativeInstaller::installCommand(PackageManager manager,
                                                                         const std::string& spec) {
  // Always a dev install. Only npm gets a retry, which is the same command with
  // "--legacy-peer-deps" appended; for the other managers it stays nullopt.
  InstallCommand install{addCommand(manager, {spec}, true), std::nullopt};
  if (manager == PackageManager::npm) {
    install.retry = install.command;
    install.retry->emplace_back("--legacy-peer-deps");
  }
  return install;
}

ReactNativeInstaller::Command ReactNativeInstaller::removeCommand(PackageManager manager,
                                                                  const std::vector<std::string>& names) {
  // npm uses "uninstall" and the others "remove"; no dev flag is needed.
  Command command{std::string(rawValue(manager)), manager == PackageManager::npm ? "uninstall" : "remove"};
  command.insert(command.end(), names.begin(), names.end());
  return command;
}

}  // namespace Kestrel
