#include "bridge/BridgeVersion.hpp"

#include <fcntl.h>
#include <plist/plist.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <system_error>

namespace kestrel::BridgeVersion {

namespace fs = std::filesystem;

namespace {

struct FileCloser {
  int fd;
  ~FileCloser() { ::close(fd); }
};

struct PlistDeleter {
  void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

// Reads the whole file when it is a regular file of at most maxPlistBytes.
// Non-blocking open so that a FIFO or device placed at the path cannot hang
// start-up; the size is enforced while reading, not only from fstat, in case
// the file grows underneath us.
std::optional<std::string> readSmallFile(const fs::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  FileCloser closer{fd};
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  if (info.st_size < 0 || static_cast<std::size_t>(info.st_size) > maxPlistBytes) return std::nullopt;
  std::string data;
  data.resize(maxPlistBytes + 1);
  std::size_t filled = 0;
  while (filled < data.size()) {
    ssize_t got = ::read(fd, data.data() + filled, data.size() - filled);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  if (filled > maxPlistBytes) return std::nullopt;
  data.resize(filled);
  return data;
}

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
  std::optional<std::string> data = readSmallFile(path);
  if (!data || data->empty()) return std::nullopt;
  plist_t parsed = nullptr;
  plist_from_memory(data->data(), static_cast<uint32_t>(data->size()), &parsed);
  PlistPtr root(parsed);
  if (!root || plist_get_node_type(parsed) != PLIST_DICT) return std::nullopt;
  plist_t item = plist_dict_get_item(parsed, std::string(versionKey).c_str());
  if (!item || plist_get_node_type(item) != PLIST_STRING) return std::nullopt;
  uint64_t length = 0;
  const char* text = plist_get_string_ptr(item, &length);
  if (!text) return std::nullopt;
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

}  // namespace kestrel::BridgeVersion
