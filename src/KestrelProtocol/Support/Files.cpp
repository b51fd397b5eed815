#include "KestrelProtocol/Support/Files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "KestrelProtocol/Support/UUID.hpp"

namespace kestrel {

FileError::FileError(std::string_view action, const std::filesystem::path& path, int error)
    : FileError(action, path, std::strerror(error)) {
  code_ = error;
}

FileError::FileError(std::string_view action, const std::filesystem::path& path, std::string_view reason)
    : std::runtime_error("Could not " + std::string(action) + " " + path.string() + ": " + std::string(reason)),
      path_(path) {}

namespace Files {
namespace {

struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

std::string read(const std::filesystem::path& path) {
  Descriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  if (file.fd < 0) throw FileError("read", path, errno);
  struct stat info {};
  if (::fstat(file.fd, &info) != 0) throw FileError("read", path, errno);
  if (S_ISDIR(info.st_mode)) throw FileError("read", path, EISDIR);
  std::string bytes;
  if (info.st_size > 0) bytes.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[1 << 16];
  for (;;) {
    const ssize_t count = ::read(file.fd, buffer, sizeof buffer);
    if (count < 0) {
      if (errno == EINTR) continue;
      throw FileError("read", path, errno);
    }
    if (count == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(count));
  }
  return bytes;
}

std::optional<std::string> readRegular(const std::filesystem::path& path, std::size_t maxBytes, bool followLink) {
  Descriptor file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW))};
  if (file.fd < 0) return std::nullopt;
  struct stat info {};
  if (::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0 ||
      static_cast<std::uintmax_t>(info.st_size) > maxBytes) {
    return std::nullopt;
  }
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[1 << 16];
  while (bytes.size() <= maxBytes) {
    const ssize_t count = ::read(file.fd, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return std::nullopt;
    if (count == 0) return bytes;
    bytes.append(buffer, static_cast<std::size_t>(count));
  }
  return std::nullopt;  // it grew past the limit while read
}

void writeAtomically(const std::filesystem::path& path, std::string_view bytes, bool keepMode) {
  // Hidden, so that nothing listing the folder takes it for a real entry.
  const std::filesystem::path temporary =
      path.parent_path() / ("." + path.filename().string() + ".tmp-" + UUID::random());
  Descriptor file{::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644)};
  if (file.fd < 0) throw FileError("write", path, errno);
  const auto fail = [&](int error) {
    ::unlink(temporary.c_str());
    throw FileError("write", path, error);
  };
  struct stat replaced {};
  if (keepMode && ::stat(path.c_str(), &replaced) == 0 && S_ISREG(replaced.st_mode) &&
      ::fchmod(file.fd, replaced.st_mode & 0777) != 0) {
    fail(errno);
  }
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t count = ::write(file.fd, bytes.data() + written, bytes.size() - written);
    if (count < 0) {
      if (errno == EINTR) continue;
      fail(errno);
    }
    written += static_cast<std::size_t>(count);
  }
  const int closed = ::close(file.fd);
  file.fd = -1;
  if (closed != 0) fail(errno);
  if (::rename(temporary.c_str(), path.c_str()) != 0) fail(errno);
}

void createFolders(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::create_directories(path, error);
  if (error) throw FileError("create the folder", path, error.message());
  if (!std::filesystem::is_directory(path, error)) throw FileError("create the folder", path, ENOTDIR);
}

}  // namespace Files
}  // namespace kestrel
