#pragma once
// Paths as texts, the way the desktop application shows them: no disk access
// and none of std::filesystem's rules (its filename() of "a/" is empty).

#include <string_view>

namespace Kestrel::PathText {

// The last component: trailing slashes are ignored, and "/" stays "/".
inline std::string_view lastComponent(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  if (path.size() == 1) return path;
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace Kestrel::PathText
