#include "KestrelCore/TicketStore/SourcePathPolicy.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <vector>

#include "KestrelProtocol/Support/UnicodeText.hpp"

namespace Kestrel::SourcePathPolicy {
namespace {

// As many links as the kernel follows in one path before it gives up.
constexpr int maxLinkHops = 40;

// Pushes the components of `path` so that the first is popped first.
void pushComponents(std::vector<std::string>& pending, std::string_view path) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t slash = std::min(path.find('/', start), path.size());
    if (slash > start) parts.emplace_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  pending.insert(pending.end(), parts.rbegin(), parts.rend());
}

// The absolute path with every link that exists along it followed, the way
// the kernel walks it: a ".." after a link leaves the link's target, not the
// folder holding the link. Components that do not exist are kept as written,
// and a ".." after one removes it, so everything that does exist is resolved
// wherever it stands. Absent when the path cannot be resolved.
std::optional<std::string> resolved(std::string_view path) {
  if (path.empty() || path.find('\0') != std::string_view::npos) return std::nullopt;
  std::vector<std::string> pending;
  pushComponents(pending, path);
  if (path.front() != '/') {
    std::error_code error;
    const std::filesystem::path current = std::filesystem::current_path(error);
    if (error || !current.is_absolute()) return std::nullopt;
    pushComponents(pending, current.native());
  }

  std::string result;  // "" stands for "/"
  int hops = 0;
  while (!pending.empty()) {
    const std::string name = std::move(pending.back());
    pending.pop_back();
    if (name == ".") continue;
    if (name == "..") {
      // Every name in `result` exists as written or not at all, so the
      // parent is simply the text before the last slash.
      if (!result.empty()) result.resize(result.rfind('/'));
      continue;
    }
    std::string candidate = result + "/" + name;
    struct stat info {};
    if (::lstat(candidate.c_str(), &info) != 0) {
      if (errno != ENOENT && errno != ENOTDIR) return std::nullopt;
      result = std::move(candidate);
      continue;
    }
    if (!S_ISLNK(info.st_mode)) {
      result = std::move(candidate);
      continue;
    }
    if (++hops > maxLinkHops) return std::nullopt;
    std::string target(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 256) + 1, '\0');
    for (;;) {
      const ssize_t length = ::readlink(candidate.c_str(), target.data(), target.size());
      if (length <= 0) return std::nullopt;
      if (static_cast<std::size_t>(length) < target.size()) {
        target.resize(static_cast<std::size_t>(length));
        break;
      }
      target.resize(target.size() * 2);  // the link changed since lstat
    }
    if (target.front() == '/') result.clear();
    pushComponents(pending, target);
  }
  return result.empty() ? std::string("/") : result;
}

std::string_view lastComponent(std::string_view path) { return path.substr(path.rfind('/') + 1); }

bool hasSourceExtension(std::string_view file) {
  const std::string_view name = lastComponent(file);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  return sourceExtensions().contains(UnicodeText::lowercased(name.substr(dot + 1)));
}

// A resolved path holds neither "." nor "..", so any leading dot is hidden.
bool hasHiddenComponent(std::string_view file) { return file.find("/.") != std::string_view::npos; }

std::string withTrailingSlash(std::string path) {
  if (!path.ends_with('/')) path.push_back('/');
  return path;
}

}  // namespace

const std::set<std::string, std::less<>>& sourceExtensions() {
  static const std::set<std::string, std::less<>> extensions = {
      "swift", "m",   "mm",  "h",   "hpp", "c",    "cc",         "cpp", "kt",  "kts",    "java", "js",   "jsx",
      "ts",    "tsx", "mjs", "cjs", "dart", "xml", "storyboard", "xib", "vue", "svelte", "html", "json", "gradle",
  };
  return extensions;
}

std::optional<std::string> resolvedReadablePath(std::string_view path, std::optional<std::string_view> projectRoot,
                                                std::string_view home) {
  std::optional<std::string> file = resolved(path);
  if (!file || !hasSourceExtension(*file) || hasHiddenComponent(*file)) return std::nullopt;

  if (projectRoot && !projectRoot->empty()) {
    const std::optional<std::string> root = resolved(*projectRoot);
    if (!root) return std::nullopt;
    if (*file == *root || file->starts_with(withTrailingSlash(*root))) return file;
    return std::nullopt;
  }

  const std::optional<std::string> homePath = resolved(home);
  if (!homePath) return std::nullopt;
  const std::string inside = withTrailingSlash(*homePath);
  if (!file->starts_with(inside) || file->starts_with(inside + "Library/")) return std::nullopt;
  return file;
}

bool mayRead(std::string_view path, std::optional<std::string_view> projectRoot, std::string_view home) {
  return resolvedReadablePath(path, projectRoot, home).has_value();
}

}  // namespace Kestrel::SourcePathPolicy
