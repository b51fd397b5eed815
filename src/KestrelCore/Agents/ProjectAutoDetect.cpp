/*
 * Finds folders that may be the user's current project from running processes and Xcode build
 * records, then orders them. Lines from a process listing go through parsePSArgs and are tested by
 * isMetro, isFlutterRun and xcodebuildProject. Info.plist data yields a workspace through
 * derivedDataWorkspace, and a running app is tied to one through matchSimulatorApp.
 * containingFolder turns a project or workspace path into its folder. rank drops roots that cannot
 * be projects and keeps one candidate per folder tree, taking sources in their order.
 */
#include "KestrelCore/Agents/ProjectAutoDetect.hpp"

#include <plist/plist.h>

#include <algorithm>
#include <limits>
#include <memory>

#include "KestrelCore/Agents/ListingFields.hpp"
#include "KestrelProtocol/Internal/RecordCoding.hpp"
#include "KestrelProtocol/Support/PathText.hpp"
#include "KestrelProtocol/Support/UnicodeText.hpp"

namespace Kestrel {

KESTREL_DEFINE_RECORD(ProjectCandidate, KESTREL_FIELD(root), KESTREL_FIELD(source), KESTREL_FIELD(detail))

std::string_view ProjectCandidate::name() const { return PathText::lastComponent(root); }

namespace ProjectSources {

std::optional<ProjectSource> fromRawValue(std::int64_t raw) {
  // Only values from 0 up to simulatorApp's raw value read as a source. Anything outside that
  // range gives none rather than an unnamed enum value.
  if (raw < 0 || raw > rawValue(ProjectSource::simulatorApp)) return std::nullopt;
  return static_cast<ProjectSource>(raw);
}

std::string_view label(ProjectSource source) {
  constexpr std::array<std::string_view, 5> labels = {"from your agent", "from Metro", "from flutter run",
                                                      "from Xcode", "from the Simulator"};
  // Indexed by the source's value, so the five labels must stay in the enum's order.
  return labels[static_cast<std::size_t>(source)];
}

}  // namespace ProjectSources

namespace ProjectAutoDetect {
namespace {

std::string_view trimmedHorizontalSpace(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool containsText(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// The pieces of `text` between `separator`s; empty pieces kept or not.
std::vector<std::string_view> pieces(std::string_view text, char separator, bool keepEmpty) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(separator, start);
    const std::string_view piece = text.substr(start, end == std::string_view::npos ? end : end - start);
    if (keepEmpty || !piece.empty()) out.push_back(piece);
    if (end == std::string_view::npos) return out;
    start = end + 1;
  }
}

std::string_view withoutTrailingSlashes(std::string_view path) {
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  return path;
}

struct PlistFree {
  // Lets a unique_ptr<void> free a parsed plist tree on every return path.
  void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};

}  // namespace

std::vector<Process> parsePSArgs(std::string_view listing) {
  std::vector<Process> processes;
  ListingFields::forEachLine(listing, [&](std::string_view line) {
    // Trimming first lets a line padded before its id still split at the space after it: "  501
    // claude -p hi" gives id 501 and "claude -p hi".
    line = trimmedHorizontalSpace(line);
    const std::size_t space = line.find(' ');
    if (space == std::string_view::npos) return;
    if (const auto pid = ListingFields::decimal(line.substr(0, space))) {
      processes.push_back(Process{*pid, std::string(trimmedHorizontalSpace(line.substr(space + 1)))});
    }
  });
  return processes;
}

bool isMetro(std::string_view commandLine) {
  const std::string line = UnicodeText::lowercased(commandLine);
  // The text is lowercased once, and a node or bun runtime must appear somewhere before any Metro
  // mark counts.
  if (!containsText(line, "node") && !containsText(line, "bun")) return false;
  return containsText(line, "react-native start") ||
         (containsText(line, "react-native/cli") && containsText(line, " start")) || containsText(line, "expo start") ||
         containsText(line, "@expo/cli") || containsText(line, "/metro/") || line.ends_with(" metro");
}

bool isFlutterRun(std::string_view commandLine) {
  // Unlike isMetro, this test is case-sensitive. "flutter run -d ios" matches; "flutter build ios"
  // has no " run" and does not.
  const bool flutter = containsText(commandLine, "flutter_tools") || containsText(commandLine, "/flutter ") ||
                       commandLine.starts_with("flutter ");
  return flutter && containsText(commandLine, " run");
}

std::optional<std::string> xcodebuildProject(std::string_view commandLine) {
  // The line is split on single spaces, so a path containing spaces is cut into words and the
  // flag's value is only its first word.
  const std::vector<std::string_view> words = pieces(commandLine, ' ', false);
  if (std::none_of(words.begin(), words.end(), [](std::string_view w) { return w.ends_with("xcodebuild"); })) {
    return std::nullopt;
  }
  // -workspace is tried before -project, so a line naming both gives the workspace's folder. A
  // flag that is the last word has no value and is passed over.
  for (const std::string_view flag : {"-workspace", "-project"}) {
    const auto found = std::find(words.begin(), words.end(), flag);
    if (found != words.end() && found + 1 != words.end()) return containingFolder(*(found + 1));
  }
  return std::nullopt;
}

std::string containingFolder(std::string_view path) {
  path = withoutTrailingSlashes(path);
  const std::vector<std::string_view> parts = pieces(path, '/', true);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (!parts[i].ends_with(".xcodeproj") && !parts[i].ends_with(".xcworkspace")) continue;
    // The pieces before it are a prefix of the path, less the "/" after them.
    const std::size_t length = static_cast<std::size_t>(parts[i].data() - path.data());
    return std::string(path.substr(0, length == 0 ? 0 : length - 1));
  }
  // With no bundle in the path, the path itself, less its trailing slashes, is the folder.
  return std::string(path);
}

std::optional<std::string> derivedDataWorkspace(std::string_view infoPlist) {
  // plist_from_memory takes a 32-bit length, so larger data is refused rather than cut short.
  if (infoPlist.empty() || infoPlist.size() > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  plist_t parsed = nullptr;
  plist_from_memory(infoPlist.data(), static_cast<std::uint32_t>(infoPlist.size()), &parsed);
  // The tree is owned from here on. item and text point into it and are used only before it is
  // freed.
  const std::unique_ptr<void, PlistFree> root(parsed);
  if (!root || plist_get_node_type(parsed) != PLIST_DICT) return std::nullopt;
  const plist_t item = plist_dict_get_item(parsed, "WorkspacePath");
  if (!item || plist_get_node_type(item) != PLIST_STRING) return std::nullopt;
  std::uint64_t length = 0;
  const char* text = plist_get_string_ptr(item, &length);
  if (!text) return std::nullopt;
  return containingFolder(UnicodeText::scrubbedUTF8(std::string_view(text, static_cast<std::size_t>(length))));
}

std::optional<std::string> matchSimulatorApp(std::string_view executable, const std::vector<DerivedBuild>& derived) {
  for (const DerivedBuild& build : derived) {
    // The first build whose product names include the executable wins, so the order of derived
    // settles ties.
    if (std::find(build.productNames.begin(), build.productNames.end(), executable) != build.productNames.end()) {
      return containingFolder(build.workspace);
    }
  }
  return std::nullopt;
}

bool isInProtectedFolder(std::string_view path, std::string_view home) {
  // One trailing slash is dropped from home so that "/Users/a/" and "/Users/a" give the same
  // folders. A "/" is required after the folder, so for a protected name N, "/Users/a/N/x" is
  // inside but "/Users/a/Nx" is not.
  if (home.ends_with('/')) home.remove_suffix(1);
  for (const std::string_view name : protectedFolderNames) {
    const std::string folder = std::string(home) + "/" + std::string(name);
    if (path == folder || (path.starts_with(folder) && path.size() > folder.size() && path[folder.size()] == '/')) {
      return true;
    }
  }
  return false;
}

std::vector<ProjectCandidate> rank(const std::vector<ProjectCandidate>& candidates, std::string_view home) {
  std::vector<ProjectCandidate> usable;
  const std::string homeWithSlash = std::string(home) + "/";
  for (const ProjectCandidate& candidate : candidates) {
    const std::string& root = candidate.root;
    if (root.empty() || root == "/" || root == home || root == homeWithSlash || isInProtectedFolder(root, home)) {
      continue;
    }
    usable.push_back(candidate);
  }
  // The stable sort puts lower source values first and keeps input order within a source, so
  // earlier candidates win the covering test below.
  std::stable_sort(usable.begin(), usable.end(),
                   [](const ProjectCandidate& a, const ProjectCandidate& b) { return a.source < b.source; });
  std::vector<ProjectCandidate> kept;
  for (ProjectCandidate& candidate : usable) {
    // A candidate is dropped when a kept root equals it or is its ancestor: kept "/p/app" covers
    // "/p/app/ios" but not "/p/app2". A candidate that is an ancestor of a kept root is still
    // kept.
    const bool covered = std::any_of(kept.begin(), kept.end(), [&](const ProjectCandidate& earlier) {
      const std::string& folder = earlier.root;
      return candidate.root == folder || (candidate.root.size() > folder.size() && candidate.root.starts_with(folder) &&
                                          candidate.root[folder.size()] == '/');
    });
    if (!covered) kept.push_back(std::move(candidate));
  }
  return kept;
}

}  // namespace ProjectAutoDetect
}  // namespace Kestrel
