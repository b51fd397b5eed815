/*
 * Finds the bridge's version by trying property-list files in turn and reading one string key with
 * libplist. lookup walks the candidate paths, each read through Files::readRegular under the size
 * cap and parsed by versionFromPlistData; the first that yields a string wins, else the fixed
 * unknown string is returned.
 */
#include "bridge/BridgeVersion.hpp"

#include <plist/plist.h>

#include <memory>
#include <system_error>

#include "KestrelProtocol/Support/Files.hpp"

namespace Kestrel::BridgeVersion {

namespace fs = std::filesystem;

namespace {

// Lets unique_ptr free a parsed tree with plist_free, so every early return releases it.
struct PlistDeleter {
  void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

// A path that cannot be made absolute is used as given; one whose links cannot be resolved stays
// absolute, both normalized lexically.
fs::path programPath(std::string_view argv0) {
  std::error_code error;
  fs::path path = fs::absolute(fs::path(argv0), error);
  if (error) return fs::path(argv0).lexically_normal();
  fs::path resolved = fs::weakly_canonical(path, error);
  return error ? path.lexically_normal() : resolved;
}

}  // namespace

std::vector<fs::path> candidates(std::string_view argv0, std::string_view home) {
  std::vector<fs::path> paths;
  if (!argv0.empty()) {
    // The program sits in Contents/MacOS of its bundle; Info.plist is in
    // Contents.
    paths.push_back(programPath(argv0).parent_path().parent_path() / "Info.plist");
  }
  paths.emplace_back("/Applications/QUIBO.app/Contents/Info.plist");
  paths.emplace_back(std::string(home) + "/Applications/QUIBO.app/Contents/Info.plist");
  return paths;
}

std::optional<std::string> versionFromPlist(const fs::path& path) {
  std::optional<std::string> data = Files::readRegular(path, maxPlistBytes, true);
  if (!data) return std::nullopt;
  return versionFromPlistData(*data);
}

std::optional<std::string> versionFromPlistData(std::string_view data) {
  // The size check also keeps the cast to uint32_t below from overflowing.
  if (data.empty() || data.size() > maxPlistBytes) return std::nullopt;
  plist_t parsed = nullptr;
  plist_from_memory(data.data(), static_cast<uint32_t>(data.size()), &parsed);
  PlistPtr root(parsed);
  if (!root || plist_get_node_type(parsed) != PLIST_DICT) return std::nullopt;
  plist_t item = plist_dict_get_item(parsed, std::string(versionKey).c_str());
  if (!item || plist_get_node_type(item) != PLIST_STRING) return std::nullopt;
  uint64_t length = 0;
  const char* text = plist_get_string_ptr(item, &length);
  if (!text) return std::nullopt;
  // The copy takes the length the library reports rather than stopping at the first NUL.
  return std::string(text, static_cast<std::size_t>(length));
}

std::string lookup(std::string_view argv0, std::string_view home) {
  try {
    for (const fs::path& path : candidates(argv0, home)) {
      if (std::optional<std::string> version = versionFromPlist(path)) return *version;
    }
  } catch (...) {
    // Only allocation can throw here; the version is not worth failing over.
  }
  return std::string(unknownVersion);
}

}  // namespace Kestrel::BridgeVersion
