/*
 * Records which tracked project files exist under a root, with a fingerprint of each, and compares
 * two such records. ManifestWalk descends the folders depth first through the InstallerFileSystem.
 * It skips some folder names, records others, and fingerprints files whose name or extension is
 * tracked, stopping at a depth limit and, past a candidate limit, marking the manifest truncated.
 * difference reports added, removed and changed paths, and packageManagerDifference narrows that
 * to paths that package tools own, collapsing new top folders to one entry each.
 */
#include "KestrelCore/Install/ProjectManifest.hpp"

#include <algorithm>
#include <cstdint>
#include <set>

#include "KestrelCore/Install/InstallerPath.hpp"
#include "KestrelProtocol/Internal/RecordCoding.hpp"
#include "KestrelProtocol/Support/PathText.hpp"

namespace Kestrel {

KESTREL_DEFINE_RECORD(ProjectManifest::Difference, KESTREL_FIELD(added), KESTREL_FIELD(removed),
                      KESTREL_FIELD(changed))
KESTREL_DEFINE_RECORD(ProjectManifest, KESTREL_FIELD(files), KESTREL_FIELD(folders), KESTREL_FIELD(truncated))

namespace {

template <std::size_t N>
bool manifestListHolds(const std::array<std::string_view, N>& list, std::string_view name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

// By the whole name, or by the extension: the text after the last ".",
// lower-cased, which a name with no "." past its first character lacks.
bool isTrackedFileName(std::string_view name) {
  if (manifestListHolds(ProjectManifest::trackedFileNames, name)) return true;
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  // Only ASCII letters are lowered, so "Main.Swift" is checked as "swift", while ".gitignore" can
  // match only by its whole name.
  std::string extension(name.substr(dot + 1));
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return manifestListHolds(ProjectManifest::trackedExtensions, extension);
}

class ManifestWalk {
 public:
  ManifestWalk(const std::string& root, const InstallerFileSystem& fs) : root_(root), fs_(fs) {}

  // Folders are sorted once here because the walk finds them in listing order.
  ProjectManifest run() {
    walk("", 0);
    std::sort(manifest_.folders.begin(), manifest_.folders.end());
    return std::move(manifest_);
  }

 private:
  // Depth counts levels below the root. Once truncated is set, every pending level returns early,
  // and a folder that cannot be listed is passed over silently.
  void walk(const std::string& relative, std::size_t depth) {
    if (depth > ProjectManifest::maxDepth || manifest_.truncated) return;
    const std::optional<std::vector<std::string>> names = fs_.list(InstallerPath::join(root_, relative));
    if (!names) return;
    for (const std::string& name : *names) {
      const std::string child = relative.empty() ? name : relative + "/" + name;
      const std::string full = InstallerPath::join(root_, child);
      if (fs_.isDirectory(full)) {
        if (manifestListHolds(ProjectManifest::recordedFolderNames, name)) manifest_.folders.push_back(child);
        if (!manifestListHolds(ProjectManifest::skippedFolderNames, name)) walk(child, depth + 1);
        // Once the limit is reached below, this level goes on only to its
        // next candidate file, noting the "Pods" folders met until then.
        continue;
      }
      if (!isTrackedFileName(name)) continue;
      // Candidates count even when they are later unreadable; the first one past the limit stops
      // the walk without being recorded.
      if (++candidates_ > ProjectManifest::maxCandidates) {
        manifest_.truncated = true;
        return;
      }
      // When readBounded yields nothing, the file is left out instead of failing the capture.
      if (const std::optional<std::string> text = fs_.readBounded(full, ProjectManifest::maxFileBytes)) {
        manifest_.files.emplace(child, ProjectManifest::fingerprint(*text));
      }
    }
  }

  // Held by reference, so the walk lives only inside capture, while the caller's root string does.
  const std::string& root_;
  const InstallerFileSystem& fs_;
  ProjectManifest manifest_;
  std::size_t candidates_ = 0;
};

std::vector<std::string> keysMissingFrom(const TextMap& from, const TextMap& in) {
  std::vector<std::string> missing;
  for (const auto& [path, fingerprint] : from) {
    if (!in.contains(path)) missing.push_back(path);
  }
  return missing;
}

std::vector<std::string> entriesMissingFrom(const std::vector<std::string>& from, const std::vector<std::string>& in) {
  std::vector<std::string> missing;
  for (const std::string& entry : from) {
    if (std::find(in.begin(), in.end(), entry) == in.end()) missing.push_back(entry);
  }
  return missing;
}

void appendSorted(std::vector<std::string>& list, std::vector<std::string> more) {
  list.insert(list.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
  std::sort(list.begin(), list.end());
}

void addOnce(std::vector<std::string>& list, std::string entry) {
  if (std::find(list.begin(), list.end(), entry) == list.end()) list.push_back(std::move(entry));
}

}  // namespace

// Changed paths come first, then added, then removed.
std::vector<std::string> ProjectManifest::Difference::all() const {
  std::vector<std::string> all = changed;
  all.insert(all.end(), added.begin(), added.end());
  all.insert(all.end(), removed.begin(), removed.end());
  return all;
}

ProjectManifest ProjectManifest::capture(const std::string& root, const InstallerFileSystem& fs) {
  return ManifestWalk(root, fs).run();
}

// Mixes in each byte by xor and multiply, writes the hash in lowercase hex without leading zeros,
// and prefixes the byte length. A 3-byte text gives "3:" plus its hex, so texts of different
// lengths never share a fingerprint.
std::string ProjectManifest::fingerprint(std::string_view text) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (const char c : text) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ULL;
  }
  static constexpr char digits[] = "0123456789abcdef";
  std::string hex;
  do {
    hex.insert(hex.begin(), digits[hash & 0xF]);
    hash >>= 4;
  } while (hash != 0);
  return std::to_string(text.size()) + ":" + hex;
}

// Judged mostly by the last path component, but a .xcconfig counts only when the path contains
// "Flutter/", and PrivacyInfo.xcprivacy only when the path starts with "ios/".
bool ProjectManifest::isPackageManagerOwned(std::string_view path) {
  const std::string_view name = PathText::lastComponent(path);
  return manifestListHolds(packageManagerFileNames, name) || name == "project.pbxproj" ||
         name.starts_with("GeneratedPluginRegistrant.") || name == "contents.xcworkspacedata" ||
         (name.ends_with(".xcconfig") && path.find("Flutter/") != std::string_view::npos) ||
         (name == "PrivacyInfo.xcprivacy" && path.starts_with("ios/")) ||
         manifestListHolds(recordedFolderNames, name);
}

// Folders join files in the added and removed lists, each list sorted after every merge; only
// files can count as changed.
ProjectManifest::Difference ProjectManifest::difference(const ProjectManifest& later) const {
  Difference difference;
  appendSorted(difference.added, keysMissingFrom(later.files, files));
  appendSorted(difference.added, entriesMissingFrom(later.folders, folders));
  appendSorted(difference.removed, keysMissingFrom(files, later.files));
  appendSorted(difference.removed, entriesMissingFrom(folders, later.folders));
  for (const auto& [path, fingerprint] : files) {
    const auto found = later.files.find(path);
    if (found != later.files.end() && found->second != fingerprint) difference.changed.push_back(path);
  }
  return difference;
}

// Removed and changed paths are filtered one by one. An added path at least two levels deep whose
// top folder held no file before is reported once as that folder with a slash, as "T/" for
// "T/a/b", when it is owned or b is a build file name; other added paths pass only if owned.
ProjectManifest::Difference ProjectManifest::packageManagerDifference(const ProjectManifest& later) const {
  const Difference all = difference(later);
  Difference owned;
  std::copy_if(all.removed.begin(), all.removed.end(), std::back_inserter(owned.removed), isPackageManagerOwned);
  std::copy_if(all.changed.begin(), all.changed.end(), std::back_inserter(owned.changed), isPackageManagerOwned);
  std::set<std::string, std::less<>> tops;
  for (const auto& [path, fingerprint] : files) {
    const std::vector<std::string_view> parts = InstallerPath::components(path);
    if (!parts.empty()) tops.emplace(parts.front());
  }
  for (const std::string& path : all.added) {
    const std::vector<std::string_view> parts = InstallerPath::components(path);
    if (parts.size() >= 2 && !tops.contains(parts.front())) {
      // A folder the tools made whole: named once, not file by file.
      if (isPackageManagerOwned(path) || manifestListHolds(buildFileNames, parts.back())) {
        addOnce(owned.added, std::string(parts.front()) + "/");
      }
    } else if (isPackageManagerOwned(path)) {
      addOnce(owned.added, path);
    }
  }
  std::sort(owned.added.begin(), owned.added.end());
  return owned;
}

}  // namespace Kestrel
