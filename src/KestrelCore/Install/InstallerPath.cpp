/*
 * Lexical path rules built on one splitter, components, whose parts joinedComponents puts back
 * together. normalize, standardized and collapsed differ only in how they treat "..", and
 * leavesRoot and leavesFolder turn them into containment tests. Only absolute asks the system for
 * anything, the working directory; the three forwarders at the end join a project path to its root
 * before calling an InstallerFileSystem.
 */
#include "KestrelCore/Install/InstallerPath.hpp"

#include <filesystem>
#include <system_error>
#include <vector>

#include "KestrelCore/Install/InstallerFileSystem.hpp"
#include "KestrelProtocol/Support/HomeDirectory.hpp"

namespace Kestrel::InstallerPath {
namespace {

std::string joinedComponents(bool rooted, const std::vector<std::string_view>& parts) {
  // An empty list gives "/" when rooted, else "", and no trailing "/" is ever added.
  std::string out = rooted ? "/" : "";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += '/';
    out += parts[i];
  }
  return out;
}

}  // namespace

std::string absolute(std::string_view path) {
  if (!path.empty() && path.front() == '/') return std::string(path);
  std::error_code error;
  std::string base = std::filesystem::current_path(error).string();
  // When the working directory cannot be read, relative paths are taken from "/".
  if (error || base.empty()) base = "/";
  return join(base, path);
}

std::vector<std::string_view> components(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  // The `<=` takes the piece after the last slash too; empty pieces fail slash > start, so
  // "/a//b/" gives a and b.
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) slash = path.size();
    if (slash > start) parts.push_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  return parts;
}

std::string join(std::string_view root, std::string_view path) {
  // The early return also keeps joined.back() below from reading an empty root.
  if ((!path.empty() && path.front() == '/') || root.empty() || root == ".") return std::string(path);
  std::string joined(root);
  if (joined.back() != '/') joined += '/';
  joined += path;
  return joined;
}

std::string normalize(std::string_view path) {
  std::vector<std::string_view> kept;
  for (std::string_view part : components(path)) {
    if (part == ".") continue;
    if (part == "..") {
      if (kept.empty()) {
        kept.push_back(part);
      } else {
        kept.pop_back();
      }
      continue;
    }
    kept.push_back(part);
  }
  return joinedComponents(!path.empty() && path.front() == '/', kept);
}

std::string standardized(std::string_view path, std::string_view home) {
  std::string expanded(path);
  if (path == "~" || path.starts_with("~/")) expanded = std::string(home) + std::string(path.substr(1));
  const bool rooted = !expanded.empty() && expanded.front() == '/';
  std::vector<std::string_view> kept;
  for (std::string_view part : components(expanded)) {
    if (part == ".") continue;
    // In an absolute path ".." pops a name and stops at "/", so "/a/../../b" gives "/b"; in a
    // relative one it is kept as written.
    if (part == ".." && rooted) {
      if (!kept.empty()) kept.pop_back();
      continue;
    }
    kept.push_back(part);
  }
  // A relative path that reduces to nothing becomes "." ("./." gives "."), while the empty path
  // stays empty.
  if (!rooted && kept.empty()) return path.empty() ? std::string() : std::string(".");
  return joinedComponents(rooted, kept);
}

std::string standardized(std::string_view path) { return standardized(path, homeDirectory()); }

std::string relative(std::string_view from, std::string_view target) {
  const std::string base = standardized(from);
  const std::string goal = standardized(target);
  std::vector<std::string_view> baseParts = components(base);
  std::vector<std::string_view> goalParts = components(goal);
  // A standardised relative path of nothing is "."; it adds no component.
  std::erase(baseParts, ".");
  std::erase(goalParts, ".");
  std::size_t common = 0;
  while (common < baseParts.size() && common < goalParts.size() && baseParts[common] == goalParts[common]) ++common;
  // One ".." for each base component past the shared head: from "/a/b/c" to "/a/d" the head is
  // "a", giving "../../d".
  std::vector<std::string_view> parts(baseParts.size() - common, "..");
  parts.insert(parts.end(), goalParts.begin() + static_cast<std::ptrdiff_t>(common), goalParts.end());
  if (parts.empty()) return ".";
  return joinedComponents(false, parts);
}

bool isInside(std::string_view path, std::string_view root) {
  if (path.empty() || path == "." || path == "/") return false;
  if (root.empty() || root == ".") return true;
  std::string prefix(root);
  if (prefix.back() != '/') prefix += '/';
  // The trailing "/" keeps "/ab" out of "/a", and the size test rejects "/a/" itself.
  return path.size() > prefix.size() && path.starts_with(prefix);
}

bool leavesRoot(std::string_view root, std::string_view path) {
  // Root "/p" with path "../q" joins to "/p/../q", which standardises to "/q"; that is not inside
  // "/p", so the path leaves. A path of "." gives the root itself, which also counts as leaving.
  const std::string base = standardized(absolute(root));
  const std::string full = standardized(absolute(join(root, path)));
  return !isInside(full, base);
}

std::string collapsed(std::string_view path) {
  std::vector<std::string_view> kept;
  for (std::string_view part : components(path)) {
    if (part == ".") continue;
    // For example "a/b/../../.." gives "..": two names are taken back, then the third ".." has
    // nothing to cancel and stays.
    if (part == ".." && !kept.empty() && kept.back() != "..") {
      kept.pop_back();
    } else {
      kept.push_back(part);
    }
  }
  return joinedComponents(path.starts_with('/'), kept);
}

bool leavesFolder(std::string_view path) {
  // "a/.." collapses to "", the folder itself, and "a/../../b" to "../b"; both count as leaving,
  // while "a/b" does not.
  if (path.starts_with('/')) return true;
  const std::string kept = collapsed(path);
  return kept.empty() || kept == ".." || kept.starts_with("../");
}

std::optional<std::string> read(std::string_view path, const InstallerFileSystem& fs, std::string_view root) {
  // Each forwarder joins first, so an absolute path skips the root, as join allows.
  return fs.read(join(root, path));
}

std::optional<std::vector<std::string>> list(std::string_view path, const InstallerFileSystem& fs,
                                             std::string_view root) {
  return fs.list(join(root, path));
}

bool isDirectory(std::string_view path, const InstallerFileSystem& fs, std::string_view root) {
  return fs.isDirectory(join(root, path));
}

}  // namespace Kestrel::InstallerPath
