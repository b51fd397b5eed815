#pragma once
// Which known project folder builds a running app, and whether the host
// should switch to it away from the one the developer chose; and the
// repository root above a folder.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "KestrelCore/ProjectDetection/AppIdentity.hpp"

namespace Kestrel::AppProjectLocator {

struct Entry {
  std::string folder;  // as the host stores it
  AppIdentity identity;

  bool operator==(const Entry&) const = default;
};

// The first entry whose identity surely builds the app, as stored; none when
// the chosen folder already holds or lies inside a matching one.
std::optional<std::string> folder(const std::optional<std::string>& bundleId, bool isAndroid,
                                  const std::vector<Entry>& entries, const std::optional<std::string>& chosen);
// The nearest folder holding ".git", the given one first; a path of one
// character ("/", ".") is never tested.
std::optional<std::string> repositoryRoot(const std::string& path,
                                          const std::function<bool(const std::string&)>& exists);
// "/a/b" gives "/a", "/a" gives "/", "a" gives "".
std::string parentPath(const std::string& path);

}  // namespace Kestrel::AppProjectLocator
