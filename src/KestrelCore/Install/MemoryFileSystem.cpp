/*
 * Keeps the project as three sorted collections under one lock: stored texts, paths that exist but
 * cannot be read, and denied paths. Each method normalises its path first and then does its work
 * inside `withLock`. Folders are never stored. A path counts as a folder when some key of `files`
 * or `unreadable` lies below it, found by scanning the sorted range that begins with the path plus
 * "/". `list` gathers the first name after that prefix from both collections, and `exists` asks
 * `isDirectory` only once its own lock is released.
 */
#include "KestrelCore/Install/MemoryFileSystem.hpp"

#include <algorithm>

#include "KestrelCore/Install/InstallerPath.hpp"

namespace Kestrel {
namespace {

// What every path below `path` begins with.
std::string directoryPrefix(const std::string& path) {
  // "" and "/" come back unchanged, so the root's prefix is "/" and not "//"; any other path gains
  // one slash, as "a/b" becomes "a/b/".
  if (path.empty() || path == "/") return path;
  return path + "/";
}

// Map iterators give the key as `first`, set iterators give it directly; the requires-expression
// picks one at compile time, so one scan serves both `files` and `unreadable`.
template <class Sorted>
const std::string& sortedKey(const typename Sorted::const_iterator& item) {
  if constexpr (requires { item->first; }) {
    return item->first;
  } else {
    return *item;
  }
}

// Whether any key of a sorted collection lies below the prefix, other than
// `path` itself: only the range that begins with the prefix is looked at.
template <class Sorted>
bool holdsBelow(const Sorted& sorted, const std::string& prefix, const std::string& path) {
  // Keys that begin with the prefix sort together, starting at `lower_bound(prefix)`, so the first
  // key outside the prefix ends the search.
  for (auto item = sorted.lower_bound(prefix); item != sorted.end(); ++item) {
    const std::string& key = sortedKey<Sorted>(item);
    if (!key.starts_with(prefix)) return false;
    // The path itself can begin with the prefix (the root "/" does), and it must not count as
    // something below itself.
    if (key != path) return true;
  }
  return false;
}

// The child names below the prefix. After each child the walk jumps past
// the child's own subtree ("name/" sorts right before "name0").
template <class Sorted>
void addChildren(const Sorted& sorted, const std::string& prefix, const std::string& path,
                 std::set<std::string>& names, bool& found) {
  // Each call adds to `names` and `found` without clearing them, so `list` can merge both
  // collections into one sorted set with duplicates dropped.
  auto item = sorted.lower_bound(prefix);
  while (item != sorted.end()) {
    const std::string& key = sortedKey<Sorted>(item);
    if (!key.starts_with(prefix)) return;
    if (key == path) {
      ++item;
      continue;
    }
    found = true;
    std::size_t start = prefix.size();
    while (start < key.size() && key[start] == '/') ++start;
    const std::size_t slash = key.find('/', start);
    // A key made only of the prefix and slashes names no child.
    if (start == key.size()) {
      ++item;
      continue;
    }
    const std::string name = key.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    names.insert(name);
    if (slash == std::string::npos) {
      ++item;
    } else {
      // For prefix "src/" and key "src/app/main.c" the name is "app", and the walk resumes at
      // "src/app0", past every "src/app/..." key; "src/app.c" was seen earlier, since '.' sorts
      // before '/'.
      item = sorted.lower_bound(key.substr(0, slash) + '0');
    }
  }
}

}  // namespace

MemoryFileSystem::MemoryFileSystem(const std::map<std::string, std::string>& files,
                                   const std::vector<std::string>& unreadable, const std::vector<std::string>& denied) {
  Contents contents;
  // When two paths normalise alike, the one later in the map's byte order keeps its text.
  for (const auto& [path, text] : files) contents.files.insert_or_assign(InstallerPath::normalize(path), text);
  for (const std::string& path : unreadable) contents.unreadable.insert(InstallerPath::normalize(path));
  for (const std::string& path : denied) {
    // Putting each denied path into `unreadable` too keeps `denied` a subset of `unreadable`.
    contents.denied.insert(InstallerPath::normalize(path));
    contents.unreadable.insert(InstallerPath::normalize(path));
  }
  contents_.set(std::move(contents));
}

std::optional<std::string> MemoryFileSystem::read(const std::string& path) const {
  const std::string key = InstallerPath::normalize(path);
  return contents_.withLock([&](const Contents& c) -> std::optional<std::string> {
    const auto found = c.files.find(key);
    if (found == c.files.end()) return std::nullopt;
    return found->second;
  });
}

// Without any key below the path the result is none, so an empty folder cannot be modelled; the
// names come out sorted because they pass through a `std::set`.
std::optional<std::vector<std::string>> MemoryFileSystem::list(const std::string& path) const {
  const std::string key = InstallerPath::normalize(path);
  const std::string prefix = directoryPrefix(key);
  std::set<std::string> names;
  bool found = false;
  contents_.withLock([&](const Contents& c) {
    addChildren(c.files, prefix, key, names, found);
    addChildren(c.unreadable, prefix, key, names, found);
  });
  if (!found) return std::nullopt;
  return std::vector<std::string>(names.begin(), names.end());
}

// A stored file with nothing below it is not a folder; a path can be both a file and a folder when
// keys lie below it.
bool MemoryFileSystem::isDirectory(const std::string& path) const {
  const std::string key = InstallerPath::normalize(path);
  const std::string prefix = directoryPrefix(key);
  return contents_.withLock(
      [&](const Contents& c) { return holdsBelow(c.files, prefix, key) || holdsBelow(c.unreadable, prefix, key); });
}

void MemoryFileSystem::write(const std::string& path, const std::string& text) {
  const std::string key = InstallerPath::normalize(path);
  contents_.withLock([&](Contents& c) {
    // Removing the path from both sets keeps `denied` inside `unreadable` and makes the path
    // readable text; parent folders need no entry because keys below them imply them.
    c.unreadable.erase(key);
    c.denied.erase(key);
    c.files.insert_or_assign(key, text);
  });
}

void MemoryFileSystem::remove(const std::string& path) {
  const std::string key = InstallerPath::normalize(path);
  // Only the exact key goes, so a removed folder still lists and still exists while keys lie below
  // it.
  contents_.withLock([&](Contents& c) {
    c.unreadable.erase(key);
    c.denied.erase(key);
    c.files.erase(key);
  });
}

bool MemoryFileSystem::exists(const std::string& path) const {
  const std::string key = InstallerPath::normalize(path);
  const bool stored =
      contents_.withLock([&](const Contents& c) { return c.files.contains(key) || c.unreadable.contains(key); });
  // Asked after the lock is released: isDirectory takes it again.
  return stored || isDirectory(key);
}

// Only `denied` is consulted: a missing path, or one merely in `unreadable`, reports readable.
bool MemoryFileSystem::isReadable(const std::string& path) const {
  const std::string key = InstallerPath::normalize(path);
  return !contents_.withLock([&](const Contents& c) { return c.denied.contains(key); });
}

// Each accessor returns a copy taken under the lock, a snapshot that later writes do not change.
std::map<std::string, std::string> MemoryFileSystem::files() const {
  return contents_.withLock([](const Contents& c) { return c.files; });
}
std::set<std::string> MemoryFileSystem::unreadable() const {
  return contents_.withLock([](const Contents& c) { return c.unreadable; });
}
std::set<std::string> MemoryFileSystem::denied() const {
  return contents_.withLock([](const Contents& c) { return c.denied; });
}

}  // namespace Kestrel
