/*
 * Picks which stored project folder builds a running app, and finds the repository root above a
 * path. folder keeps the entries with a non-empty folder whose identity answers yes. It gives the
 * first of them, unless the chosen folder equals, contains or lies inside one of them.
 * repositoryRoot climbs through parentPath, asking the caller's exists callback at each level.
 */
#include "KestrelCore/ProjectDetection/AppProjectLocator.hpp"

#include "KestrelCore/Install/TextHelpers.hpp"

namespace Kestrel::AppProjectLocator {
namespace {

std::string_view withoutTrailingSlash(std::string_view folder) {
  if (folder.ends_with('/')) folder.remove_suffix(1);
  return folder;
}

bool nestedOrEqual(std::string_view candidate, std::string_view chosen) {
  const auto inside = [](std::string_view inner, std::string_view outer) {
    // The check for "/" keeps "/a/bc" from counting as inside "/a/b".
    return inner.size() > outer.size() && inner.starts_with(outer) && inner[outer.size()] == '/';
  };
  return candidate == chosen || inside(candidate, chosen) || inside(chosen, candidate);
}

}  // namespace

std::optional<std::string> folder(const std::optional<std::string>& bundleId, bool isAndroid,
                                  const std::vector<Entry>& entries, const std::optional<std::string>& chosen) {
  // A missing or blank id can never match, so the entries are not scanned.
  if (!bundleId || trimmedSpacesAndTabs(*bundleId).empty()) return std::nullopt;
  std::vector<const Entry*> candidates;
  for (const Entry& entry : entries) {
    if (!entry.folder.empty() && entry.identity.match(bundleId, isAndroid) == IdentityMatch::yes) {
      candidates.push_back(&entry);
    }
  }
  if (candidates.empty()) return std::nullopt;
  if (chosen && !chosen->empty()) {
    const std::string_view chosenFolder = withoutTrailingSlash(*chosen);
    for (const Entry* candidate : candidates) {
      // The chosen project already serves the running app.
      if (nestedOrEqual(withoutTrailingSlash(candidate->folder), chosenFolder)) return std::nullopt;
    }
  }
  // The order of the entries settles ties: the earliest match wins.
  return candidates.front()->folder;
}

std::string parentPath(const std::string& path) {
  std::string_view trimmed = path;
  while (trimmed.size() > 1 && trimmed.ends_with('/')) trimmed.remove_suffix(1);
  const std::size_t slash = trimmed.rfind('/');
  if (slash == std::string_view::npos) return "";
  if (slash == 0) return "/";
  std::string_view parent = trimmed.substr(0, slash);
  while (parent.size() > 1 && parent.ends_with('/')) parent.remove_suffix(1);
  return std::string(parent);
}

std::optional<std::string> repositoryRoot(const std::string& path,
                                          const std::function<bool(const std::string&)>& exists) {
  // Stops at "/" or any one-character path; a relative name such as "a" becomes "" and ends the
  // loop as well.
  for (std::string current = path; current.size() > 1; current = parentPath(current)) {
    if (exists(current + "/.git")) return current;
  }
  return std::nullopt;
}

}  // namespace Kestrel::AppProjectLocator
