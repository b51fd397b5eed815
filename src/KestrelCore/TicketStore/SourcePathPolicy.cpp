/*
 * Decides whether a path may be read as project source. The path is resolved first, and every
 * check runs on the result: a listed extension, no hidden component, and a location. With a
 * non-empty project root the file must be that root or lie under it; without one it must lie under
 * home but outside home's Library folder. mayRead only asks whether resolvedReadablePath gave a
 * path.
 */
#include "KestrelCore/TicketStore/SourcePathPolicy.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <vector>

#include "KestrelProtocol/Support/Files.hpp"
#include "KestrelProtocol/Support/UnicodeText.hpp"

namespace Kestrel::SourcePathPolicy {
namespace {

// When there is no slash, rfind gives npos and npos + 1 wraps to 0, so the whole path is kept:
// "a/b.swift" gives "b.swift" and "b.swift" gives itself.
std::string_view lastComponent(std::string_view path) { return path.substr(path.rfind('/') + 1); }

bool hasSourceExtension(std::string_view file) {
  const std::string_view name = lastComponent(file);
  // Only the last component is searched, so "dir.v2/Makefile" has no extension. "Foo.Swift" gives
  // "Swift", which is lowercased to the listed "swift". A name ending in "." gives an empty
  // extension, which is not listed.
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  return sourceExtensions().contains(UnicodeText::lowercased(name.substr(dot + 1)));
}

// A resolved path holds neither "." nor "..", so any leading dot is hidden.
bool hasHiddenComponent(std::string_view file) { return file.find("/.") != std::string_view::npos; }

// The slash makes the prefix test stop at a component boundary. Without it, the root "/p/app"
// would accept "/p/app2/x.c".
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
  std::optional<std::string> file = Files::resolvedPath(path);
  // These checks see the resolved path, so a link named "x.swift" is judged by the file it points
  // to.
  if (!file || !hasSourceExtension(*file) || hasHiddenComponent(*file)) return std::nullopt;

  // An empty root counts as no root and falls through to the home rule.
  if (projectRoot && !projectRoot->empty()) {
    const std::optional<std::string> root = Files::resolvedPath(*projectRoot);
    if (!root) return std::nullopt;
    // Equality lets the root itself pass, but only if it also passed the extension check above.
    if (*file == *root || file->starts_with(withTrailingSlash(*root))) return file;
    return std::nullopt;
  }

  const std::optional<std::string> homePath = Files::resolvedPath(home);
  if (!homePath) return std::nullopt;
  const std::string inside = withTrailingSlash(*homePath);
  // The file must start with home plus "/", so home itself is refused, as is anything under
  // "home/Library/".
  if (!file->starts_with(inside) || file->starts_with(inside + "Library/")) return std::nullopt;
  return file;
}

bool mayRead(std::string_view path, std::optional<std::string_view> projectRoot, std::string_view home) {
  return resolvedReadablePath(path, projectRoot, home).has_value();
}

}  // namespace Kestrel::SourcePathPolicy
