/*
 * Turns a path into one comparable folder text by working only on its characters: a "~" is
 * expanded first, then the text is split at "/", reduced component by component, and joined again.
 */
#include "KestrelCore/Agents/SessionPaths.hpp"

#include <vector>

namespace Kestrel::SessionPaths {

std::string normalized(std::string_view path, std::string_view home) {
  std::string expanded;
  // Only a bare "~" or "~/" is expanded, so "~other" stays as written; with home "/Users/me",
  // "~/app" becomes "/Users/me/app".
  if (path == "~" || path.starts_with("~/")) {
    expanded.assign(home);
    expanded.append(path.substr(1));
  } else {
    expanded.assign(path);
  }
  if (expanded.empty()) return expanded;

  const bool absolute = expanded.front() == '/';
  std::vector<std::string_view> components;
  const std::string_view text = expanded;
  // The bound includes the text's size so the component after the last "/" is read; a trailing "/"
  // yields an empty component, which is skipped.
  for (std::size_t start = 0; start <= text.size();) {
    std::size_t end = text.find('/', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view component = text.substr(start, end - start);
    start = end + 1;
    if (component.empty() || component == ".") continue;
    // Relative paths keep "..": without a base there is nothing to take
    // away, and "../x" must not become "x".
    if (component == ".." && absolute) {
      // At the root there is nothing to remove, so "/../a" gives "/a".
      if (!components.empty()) components.pop_back();
      continue;
    }
    components.push_back(component);
  }

  std::string result;
  result.reserve(expanded.size());
  for (std::size_t i = 0; i < components.size(); ++i) {
    if (absolute || i > 0) result += '/';
    result.append(components[i]);
  }
  // Everything cancelled out: "/." gives "/", and "a/." gives "a" but "./." gives ".".
  if (result.empty()) result.assign(1, absolute ? '/' : '.');
  return result;
}

}  // namespace Kestrel::SessionPaths
