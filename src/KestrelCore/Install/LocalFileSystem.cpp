#include "KestrelCore/Install/LocalFileSystem.hpp"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "KestrelProtocol/Support/Files.hpp"
#include "KestrelProtocol/Support/UnicodeText.hpp"

namespace Kestrel {

namespace fs = std::filesystem;

std::optional<std::string> LocalFileSystem::read(const std::string& path) const {
  return readBounded(path, maxFileBytes);
}

std::optional<std::string> LocalFileSystem::readBounded(const std::string& path, std::size_t maxBytes) const {
  std::optional<std::string> bytes = Files::readRegular(path, std::min(maxBytes, maxFileBytes), true);
  if (!bytes || !UnicodeText::isValidUTF8(*bytes)) return std::nullopt;
  return bytes;
}

std::optional<std::vector<std::string>> LocalFileSystem::list(const std::string& path) const {
  // Opening anything but a directory fails (without blocking, even on a
  // FIFO), so no test before it: a project walk lists thousands of folders.
  std::error_code error;
  if (path.empty()) return std::nullopt;
  fs::directory_iterator entries(path, error);
  if (error) return std::nullopt;
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : entries) names.push_back(entry.path().filename().string());
  // Byte order, as the memory file system lists.
  std::sort(names.begin(), names.end());
  return names;
}

bool LocalFileSystem::isDirectory(const std::string& path) const {
  std::error_code error;
  return !path.empty() && fs::is_directory(path, error);
}

void LocalFileSystem::write(const std::string& path, const std::string& text) {
  const fs::path parent = fs::path(path).parent_path();
  if (!parent.empty()) Files::createFolders(parent);
  Files::writeAtomically(path, text, true);
}

void LocalFileSystem::remove(const std::string& path) {
  std::error_code error;
  if (path.empty() || !fs::exists(path, error)) return;
  fs::remove_all(path, error);
  if (error) throw FileError("remove", path, error.message());
}

bool LocalFileSystem::exists(const std::string& path) const {
  std::error_code error;
  if (path.empty()) return false;
  return fs::exists(path, error) || fs::is_symlink(fs::symlink_status(path, error));
}

bool LocalFileSystem::isReadable(const std::string& path) const {
  return !path.empty() && ::access(path.c_str(), R_OK) == 0;
}

}  // namespace Kestrel
