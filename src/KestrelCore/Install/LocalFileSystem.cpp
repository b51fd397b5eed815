#include "KestrelCore/Install/LocalFileSystem.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <memory>
#include <system_error>

#include "KestrelCore/Install/InstallerPath.hpp"
#include "KestrelProtocol/Support/Files.hpp"
#include "KestrelProtocol/Support/UnicodeText.hpp"

namespace Kestrel {

namespace fs = std::filesystem;

namespace {

using Names = std::deque<std::string>;

// The names of an absolute path, "" and "." dropped; ".." is kept for the
// walk to resolve against the folders it has really entered.
Names namesOf(std::string_view absolutePath) {
  Names names;
  for (const std::string_view part : InstallerPath::components(absolutePath)) {
    if (part != ".") names.emplace_back(part);
  }
  return names;
}

// The names of `path` after those of `root`, both made absolute; none when
// the path does not begin with every name of the root.
std::optional<Names> namesBelow(std::string_view root, std::string_view path) {
  const Names rootNames = namesOf(InstallerPath::absolute(root));
  Names names = namesOf(InstallerPath::absolute(path));
  if (names.size() < rootNames.size() || !std::equal(rootNames.begin(), rootNames.end(), names.begin())) {
    return std::nullopt;
  }
  names.erase(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(rootNames.size()));
  return names;
}

std::string joinedNames(const std::vector<std::string>& folders, std::string_view last) {
  std::string path;
  for (const std::string& name : folders) path += name + "/";
  return path + std::string(last);
}

// Where a walk from an opened root ended.
struct Reached {
  std::vector<Files::Folder> folders;  // the root, then each folder entered
  std::vector<std::string> names;      // the names of the folders entered after the root
  std::string last;                    // the final entry's name; empty when the walk ended at a folder
  bool leaves = false;                 // the path leads above the root
  std::optional<std::string> link;     // the link it leaves by, relative to the root
  bool missing = false;                // a folder on the way is not there

  const Files::Folder& folder() const { return folders.back(); }
};

// One path resolved below one root as the kernel would resolve it, except
// that a link is followed only while it leads below the root again: each
// name is looked up in the folder entered before it and no lookup ever
// follows a link on its own. With `create`, missing folders on the way are
// made.
class RootWalk {
 public:
  RootWalk(std::string rootPath, std::string fullPath) : rootPath_(std::move(rootPath)), fullPath_(std::move(fullPath)) {}

  Reached walk(Files::Folder root, Names pending, bool followLast, bool create) {
    Reached at;
    at.folders.push_back(std::move(root));
    std::optional<std::string> lastLink;
    int hops = 0;
    while (!pending.empty()) {
      std::string name = std::move(pending.front());
      pending.pop_front();
      if (name == ".") continue;
      if (name == "..") {
        if (at.names.empty()) {
          at.leaves = true;
          at.link = lastLink;
          return at;
        }
        at.folders.pop_back();
        at.names.pop_back();
        continue;
      }
      const bool last = pending.empty();
      const std::optional<struct stat> info = at.folder().entry(name);
      if (info && S_ISLNK(info->st_mode) && (!last || followLast)) {
        if (++hops > LocalFileSystem::maxLinkHops) throw FileError("reach", fullPath_, ELOOP);
        const std::string link = joinedNames(at.names, name);
        const std::optional<std::string> target = at.folder().linkTarget(name);
        if (!target) throw FileError("reach", fullPath_, errno);
        lastLink = link;
        Names expanded;
        if (target->starts_with('/')) {
          std::optional<Names> below = beneathRoot(*target);
          if (!below) {
            at.leaves = true;
            at.link = link;
            return at;
          }
          at.folders.erase(at.folders.begin() + 1, at.folders.end());
          at.names.clear();
          expanded = std::move(*below);
        } else {
          for (const std::string_view part : InstallerPath::components(*target)) expanded.emplace_back(part);
        }
        pending.insert(pending.begin(), expanded.begin(), expanded.end());
        continue;
      }
      if (last) {
        at.last = std::move(name);
        return at;
      }
      if (!info) {
        if (!create) {
          at.missing = true;
          return at;
        }
        makeFolder(at.folder(), name);
      }
      at.folders.push_back(at.folder().folder(name));
      at.names.push_back(std::move(name));
    }
    return at;
  }

 private:
  // An absolute link target's names below the root, as the root was named
  // or as it really is (a root reached through links of its own).
  std::optional<Names> beneathRoot(const std::string& target) {
    if (std::optional<Names> below = namesBelow(rootPath_, target)) return below;
    if (!realRoot_) {
      const std::unique_ptr<char, decltype(&std::free)> real(::realpath(rootPath_.c_str(), nullptr), &std::free);
      realRoot_ = real ? std::string(real.get()) : std::string();
    }
    if (realRoot_->empty()) return std::nullopt;
    return namesBelow(*realRoot_, target);
  }

  void makeFolder(const Files::Folder& parent, const std::string& name) {
    try {
      parent.createFolder(name);
    } catch (const FileError& error) {
      // Made meanwhile by someone else: entered below like any folder.
      if (error.code() != EEXIST) throw;
    }
  }

  std::string rootPath_;
  std::string fullPath_;
  std::optional<std::string> realRoot_;
};

// The writable root `path` lies strictly below (the innermost when roots
// nest) with the names below it; none when it lies below none.
struct RootedPath {
  std::string root;
  Names names;
};

std::optional<RootedPath> rootedPath(const std::vector<std::string>& roots, const std::string& path) {
  std::optional<RootedPath> found;
  for (const std::string& root : roots) {
    std::optional<Names> names = namesBelow(root, path);
    if (!names || names->empty()) continue;
    if (!found || names->size() < found->names.size()) {
      found = RootedPath{InstallerPath::absolute(root), std::move(*names)};
    }
  }
  return found;
}

RootedPath requireRooted(const std::vector<std::string>& roots, std::string_view action, const std::string& path) {
  std::optional<RootedPath> rooted = rootedPath(roots, path);
  if (!rooted) throw FileError(action, path, "it lies outside every folder this file system may change");
  return std::move(*rooted);
}

void refuseLeaving(const Reached& at, std::string_view action, const std::string& path, const std::string& root) {
  if (!at.leaves) return;
  if (at.link) throw FileError(action, path, "it leads outside " + root + " through the link " + *at.link);
  throw FileError(action, path, "it lies outside " + root);
}

// A folder and everything in it, links removed as links.
void removeTree(const Files::Folder& parent, const std::string& name, const std::string& path) {
  {
    const Files::Folder folder = parent.folder(name);
    for (const std::string& child : folder.names()) {
      const std::optional<struct stat> info = folder.entry(child);
      if (info && S_ISDIR(info->st_mode)) {
        removeTree(folder, child, path);
      } else if (!folder.remove(child) && errno != ENOENT) {
        throw FileError("remove", path, errno);
      }
    }
  }
  if (!parent.removeFolder(name)) throw FileError("remove", path, errno);
}

}  // namespace

std::optional<std::string> LocalFileSystem::read(const std::string& path) const {
  return readBounded(path, maxFileBytes);
}

std::optional<std::string> LocalFileSystem::readBounded(const std::string& path, std::size_t maxBytes) const {
  std::optional<std::string> bytes = Files::readRegular(path, std::min(maxBytes, maxFileBytes), true);
  if (!bytes || !UnicodeText::isValidUTF8(*bytes)) return std::nullopt;
  return bytes;
}

std::optional<std::vector<std::string>> LocalFileSystem::list(const std::string& path) const {
  // Opening anything but a directory fails (without blocking, even on a
  // FIFO), so no test before it: a project walk lists thousands of folders.
  std::error_code error;
  if (path.empty()) return std::nullopt;
  fs::directory_iterator entries(path, error);
  if (error) return std::nullopt;
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : entries) names.push_back(entry.path().filename().string());
  // Byte order, as the memory file system lists.
  std::sort(names.begin(), names.end());
  return names;
}

bool LocalFileSystem::isDirectory(const std::string& path) const {
  std::error_code error;
  return !path.empty() && fs::is_directory(path, error);
}

void LocalFileSystem::write(const std::string& path, const std::string& text) {
  RootedPath rooted = requireRooted(roots_, "write", path);
  // The root itself is the host's choice, links and all; a missing one is
  // made like any parent folder.
  std::error_code missing;
  if (!fs::exists(rooted.root, missing)) Files::createFolders(rooted.root);
  RootWalk walker(rooted.root, path);
  const Reached at = walker.walk(Files::Folder::open(rooted.root), std::move(rooted.names), true, true);
  refuseLeaving(at, "write", path, rooted.root);
  if (at.last.empty()) throw FileError("write", path, EISDIR);
  at.folder().writeAtomically(at.last, text, true);
}

void LocalFileSystem::remove(const std::string& path) {
  RootedPath rooted = requireRooted(roots_, "remove", path);
  std::error_code error;
  if (!fs::is_directory(rooted.root, error)) return;
  RootWalk walker(rooted.root, path);
  const Reached at = walker.walk(Files::Folder::open(rooted.root), std::move(rooted.names), false, false);
  refuseLeaving(at, "remove", path, rooted.root);
  if (at.missing) return;
  if (at.last.empty()) throw FileError("remove", path, "it names the writable root itself");
  const std::optional<struct stat> info = at.folder().entry(at.last);
  if (!info) return;
  if (S_ISLNK(info->st_mode)) {
    struct stat target {};
    // A dangling link stays, as does a link to a folder: only the links
    // themselves are ever removed, never what they lead to.
    if (::fstatat(at.folder().descriptor(), at.last.c_str(), &target, 0) != 0) return;
    if (S_ISDIR(target.st_mode)) throw FileError("remove", path, "it is a link to a folder, which is left in place");
  } else if (S_ISDIR(info->st_mode)) {
    removeTree(at.folder(), at.last, path);
    return;
  }
  if (!at.folder().remove(at.last) && errno != ENOENT) throw FileError("remove", path, errno);
}

bool LocalFileSystem::exists(const std::string& path) const {
  std::error_code error;
  if (path.empty()) return false;
  return fs::exists(path, error) || fs::is_symlink(fs::symlink_status(path, error));
}

bool LocalFileSystem::isReadable(const std::string& path) const {
  return !path.empty() && ::access(path.c_str(), R_OK) == 0;
}

std::optional<std::string> LocalFileSystem::outsideLink(std::string_view root, const std::string& path,
                                                        bool followLast) const {
  std::optional<Names> names = namesBelow(root, path);
  if (!names || names->empty()) return std::nullopt;
  const std::string rootPath = InstallerPath::absolute(root);
  try {
    RootWalk walker(rootPath, path);
    const Reached at = walker.walk(Files::Folder::open(rootPath), std::move(*names), followLast, false);
    if (at.leaves) return at.link;
  } catch (const FileError&) {
    // What cannot be walked cannot be written either.
  }
  return std::nullopt;
}

}  // namespace Kestrel
