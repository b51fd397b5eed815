#include "KestrelCore/Install/LocalFileSystem.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <filesystem>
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

// The folder a descriptor holds, by device and inode: one folder however
// the paths that reach it are spelt.
struct FolderIdentity {
  dev_t device = 0;
  ino_t inode = 0;

  static FolderIdentity of(const Files::Folder& folder) {
    struct stat info {};
    if (::fstat(folder.descriptor(), &info) != 0) throw FileError("reach", folder.path(), errno);
    return {info.st_dev, info.st_ino};
  }
  bool operator==(const FolderIdentity&) const = default;
};

// One path resolved below one root as the kernel would resolve it, except
// that a link is followed only while it leads below the root again: each
// name is looked up in the folder entered before it and no lookup ever
// follows a link on its own. An absolute link target is below the root when
// its way across the disk enters the root folder itself; a relative one
// while its ".." never climbs above the root, so one that leaves and comes
// back in is refused. With `create`, missing folders on the way are made.
class RootWalk {
 public:
  explicit RootWalk(std::string fullPath) : fullPath_(std::move(fullPath)) {}

  Reached walk(Files::Folder root, Names pending, bool followLast, bool create) {
    Reached at;
    root_ = FolderIdentity::of(root);
    at.folders.push_back(std::move(root));
    std::optional<std::string> lastLink;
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
        const std::string link = joinedNames(at.names, name);
        const bool absolute = expandLink(at.folder(), name, pending);
        lastLink = link;
        if (absolute) {
          if (!reachesRoot(pending)) {
            at.leaves = true;
            at.link = link;
            return at;
          }
          at.folders.erase(at.folders.begin() + 1, at.folders.end());
          at.names.clear();
        }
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
  // Puts the names a link holds in front of `pending`; whether they are
  // absolute, to be taken from "/".
  bool expandLink(const Files::Folder& folder, const std::string& name, Names& pending) {
    if (++hops_ > Files::maxLinkHops) throw FileError("reach", fullPath_, ELOOP);
    const std::optional<std::string> target = folder.linkTarget(name);
    if (!target) throw FileError("reach", fullPath_, errno);
    Names expanded;
    for (const std::string_view part : InstallerPath::components(*target)) expanded.emplace_back(part);
    pending.insert(pending.begin(), expanded.begin(), expanded.end());
    return target->starts_with('/');
  }

  // Follows names from "/" across the disk, links included, until a folder
  // entered is the root itself; `pending` then holds the names left to walk
  // below it. False when the names end, or lead nowhere the walk may enter,
  // before the root. The folders are entered as the kernel would enter
  // them (".." is the parent of the folder really entered), so no spelling
  // of the root, through links or other mounts of it, goes unrecognised.
  bool reachesRoot(Names& pending) {
    std::vector<Files::Folder> folders;
    folders.push_back(Files::Folder::open("/"));
    for (;;) {
      if (FolderIdentity::of(folders.back()) == root_) return true;
      if (pending.empty()) return false;
      const std::string name = std::move(pending.front());
      pending.pop_front();
      if (name == ".") continue;
      if (name == "..") {
        if (folders.size() > 1) folders.pop_back();
        continue;
      }
      const std::optional<struct stat> info = folders.back().entry(name);
      if (!info) return false;
      if (S_ISLNK(info->st_mode)) {
        if (expandLink(folders.back(), name, pending)) folders.erase(folders.begin() + 1, folders.end());
        continue;
      }
      if (!S_ISDIR(info->st_mode)) return false;
      try {
        folders.push_back(folders.back().folder(name));
      } catch (const FileError&) {
        return false;  // a folder the walk may not enter, or one swapped meanwhile
      }
    }
  }

  void makeFolder(const Files::Folder& parent, const std::string& name) {
    try {
      parent.createFolder(name);
    } catch (const FileError& error) {
      // Made meanwhile by someone else: entered below like any folder.
      if (error.code() != EEXIST) throw;
    }
  }

  std::string fullPath_;
  FolderIdentity root_;
  int hops_ = 0;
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

// The folder an entry to write (`followLast`: through a link at the path
// itself) is to go in, its missing parents made.
Reached reachToWrite(const std::vector<std::string>& roots, std::string_view action, const std::string& path,
                     bool followLast) {
  RootedPath rooted = requireRooted(roots, action, path);
  // The root itself is the host's choice, links and all; a missing one is
  // made like any parent folder.
  std::error_code missing;
  if (!fs::exists(rooted.root, missing)) Files::createFolders(rooted.root);
  RootWalk walker(path);
  Reached at = walker.walk(Files::Folder::open(rooted.root), std::move(rooted.names), followLast, true);
  refuseLeaving(at, action, path, rooted.root);
  if (at.last.empty()) throw FileError(action, path, EISDIR);
  return at;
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

// Bytes read as text: none unless they are UTF-8.
std::optional<std::string> utf8Text(std::optional<std::string> bytes) {
  if (!bytes || !UnicodeText::isValidUTF8(*bytes)) return std::nullopt;
  return bytes;
}

}  // namespace

std::optional<std::string> LocalFileSystem::read(const std::string& path) const {
  return readBounded(path, maxFileBytes);
}

std::optional<std::string> LocalFileSystem::readBounded(const std::string& path, std::size_t maxBytes) const {
  return utf8Text(Files::readRegular(path, std::min(maxBytes, maxFileBytes), true));
}

ConfinedText LocalFileSystem::readConfined(const std::string& folder, const std::string& path) const {
  using Refusal = ConfinedText::Refusal;
  const std::vector<std::string_view> names = InstallerPath::components(path);
  if (names.empty()) return {};
  try {
    Files::Folder at = Files::Folder::open(folder);
    for (std::size_t i = 0; i + 1 < names.size(); ++i) {
      const std::optional<struct stat> info = at.entry(names[i]);
      if (info && S_ISLNK(info->st_mode)) return {.refusal = Refusal::link};
      if (!info || !S_ISDIR(info->st_mode)) return {};
      // Opened without following a link, should one stand there by now.
      at = at.folder(names[i]);
    }
    const std::optional<struct stat> info = at.entry(names.back());
    if (!info) return {};
    if (S_ISLNK(info->st_mode)) return {.refusal = Refusal::link};
    if (!S_ISREG(info->st_mode)) return {.refusal = Refusal::notRegularFile};
    return {.text = utf8Text(
                Files::readRegularAt(at.descriptor(), std::string(names.back()).c_str(), maxFileBytes, false))};
  } catch (const FileError&) {
    return {};  // a folder that cannot be opened holds nothing to read
  }
}

std::string LocalFileSystem::onDisk(const std::string& path, bool followLast) const {
  const std::string spelt = InstallerFileSystem::onDisk(path, followLast);
  const std::size_t slash = spelt.rfind('/');
  if (followLast || slash == std::string::npos || slash + 1 == spelt.size()) {
    return Files::resolvedPath(spelt).value_or(spelt);
  }
  // The link at the path itself stays: only the folder holding it resolves.
  const std::optional<std::string> folder = Files::resolvedPath(slash == 0 ? "/" : spelt.substr(0, slash));
  if (!folder) return spelt;
  return (*folder == "/" ? std::string() : *folder) + spelt.substr(slash);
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
  const Reached at = reachToWrite(roots_, "write", path, true);
  at.folder().writeAtomically(at.last, text, true);
}

void LocalFileSystem::writeLink(const std::string& path, const std::string& target) {
  const Reached at = reachToWrite(roots_, "make the link", path, false);
  at.folder().writeLink(at.last, target);
}

std::optional<std::string> LocalFileSystem::linkTarget(const std::string& path) const {
  const fs::path named(path);
  if (!named.has_filename()) return std::nullopt;
  try {
    return Files::Folder::open(named.parent_path().empty() ? fs::path(".") : named.parent_path())
        .linkTarget(named.filename().string());
  } catch (const FileError&) {
    return std::nullopt;
  }
}

void LocalFileSystem::remove(const std::string& path) {
  RootedPath rooted = requireRooted(roots_, "remove", path);
  std::error_code error;
  if (!fs::is_directory(rooted.root, error)) return;
  RootWalk walker(path);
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
    RootWalk walker(path);
    const Reached at = walker.walk(Files::Folder::open(rootPath), std::move(*names), followLast, false);
    if (at.leaves) return at.link;
  } catch (const FileError&) {
    // What cannot be walked cannot be written either.
  }
  return std::nullopt;
}

}  // namespace Kestrel
