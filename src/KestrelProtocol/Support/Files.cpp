/*
 * Wraps POSIX file calls in a small set of owning types and helpers whose failures throw FileError
 * with the action, the path and the system's reason. Descriptor owns one file descriptor. Folder
 * holds an open directory and does its work through the *at calls against it, taking only plain
 * single-entry names and opening entries without following links. Writes that must not be seen
 * half done go to a marked temporary sibling that a rename then puts in place. PendingFlush
 * collects new files for a later fsync, FolderLock takes a flock on a lock file, and setRefusals
 * lets callers turn off folder swaps and hard links for the whole process.
 */
#include "KestrelProtocol/Support/Files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>

#include "KestrelProtocol/Support/SeparatedText.hpp"
#include "KestrelProtocol/Support/UUID.hpp"

namespace Kestrel {

// Keeps the errno value beside the text that strerror gives for it, so callers can test the code
// rather than the message.
FileError::FileError(std::string_view action, const std::filesystem::path& path, int error)
    : FileError(action, path, std::strerror(error)) {
  code_ = error;
}

FileError::FileError(std::string_view action, const std::filesystem::path& path, std::string_view reason)
    : std::runtime_error("Could not " + std::string(action) + " " + path.string() + ": " + std::string(reason)),
      path_(path) {}

namespace Files {

// The guard keeps self-assignment from closing the descriptor it would then take back.
Descriptor& Descriptor::operator=(Descriptor&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.release();
  }
  return *this;
}

Descriptor::~Descriptor() {
  if (fd_ >= 0) ::close(fd_);
}

// Hands the descriptor to the caller, who must close it; the -1 left behind keeps the destructor
// from closing it too.
int Descriptor::release() noexcept {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

namespace {

// Writes every byte; false with errno set on failure.
bool writeAllBytes(int fd, std::string_view bytes) {
  // write may take fewer bytes than asked, so the loop resumes after each partial write, and an
  // interrupted call is retried.
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t count = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (count < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    written += static_cast<std::size_t>(count);
  }
  return true;
}

// The reason an entry opened without following links was refused: a link
// shows as ELOOP (or ENOTDIR when a folder was asked for), which would read
// as a mystery.
FileError refusedEntry(std::string_view action, const std::filesystem::path& path, int error, int dirfd,
                       std::string_view name) {
  // Looks at the entry itself, without following it, to tell a link from other causes. When that
  // look fails, or the entry is not a link and the error is ELOOP, the system's own reason is
  // kept.
  if (error == ELOOP || error == ENOTDIR) {
    struct stat info {};
    if (::fstatat(dirfd, std::string(name).c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
      if (S_ISLNK(info.st_mode)) return FileError(action, path, "it is a symbolic link, which is not followed");
      if (error == ENOTDIR) return FileError(action, path, "it is not a folder");
    }
  }
  return FileError(action, path, error);
}

// A name that passes stays one entry directly inside the folder: it cannot climb out with "..",
// reach into a subfolder, or be cut short by a NUL.
bool isPlainEntryName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

void requirePlainName(std::string_view action, const std::filesystem::path& folder, std::string_view name) {
  if (!isPlainEntryName(name)) throw FileError(action, folder / std::string(name), "it is not a plain entry name");
}

// One rename: swapping the two entries, or failing when something is at
// `to` already.
int renameBetween(int fromFolder, const std::string& from, int toFolder, const std::string& to, bool swap) {
#if defined(__APPLE__)
  // The swap flag trades the two entries in one step; the other flag fails with EEXIST instead of
  // replacing.
  return ::renameatx_np(fromFolder, from.c_str(), toFolder, to.c_str(), swap ? RENAME_SWAP : RENAME_EXCL);
#else
  return ::renameat2(fromFolder, from.c_str(), toFolder, to.c_str(), swap ? RENAME_EXCHANGE : RENAME_NOREPLACE);
#endif
}

// The file system, not the call, refused the flag.
bool isUnsupportedRename(int error) { return error == EINVAL || error == ENOSYS || error == ENOTSUP; }

// A rename that never replaces what is at `to`; -1 with errno set (EEXIST
// when something is there).
int renameNoReplace(int fromFolder, const std::string& from, int toFolder, const std::string& to) {
  // Only a refused flag leads to the fallback below; success, EEXIST and every other failure
  // return as they are.
  const int moved = renameBetween(fromFolder, from, toFolder, to, false);
  if (moved == 0 || !isUnsupportedRename(errno)) return moved;
  // No such flag on this file system: test, then rename. rename() would
  // only ever replace an empty folder or a file at `to`.
  struct stat info {};
  // The entry itself is looked at, so a dangling link at `to` still counts as present.
  if (::fstatat(toFolder, to.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
    errno = EEXIST;
    return -1;
  }
  return ::renameat(fromFolder, from.c_str(), toFolder, to.c_str());
}

// Pushes the components of `path`, empty ones dropped, so that the first is
// popped first.
void pushComponents(std::vector<std::string>& pending, std::string_view path) {
  // Example: "a//b/c" pushes c, b and a, so a is popped first; the empty piece between the two
  // slashes is dropped.
  std::vector<std::string> parts = SeparatedText::pieces(path, '/');
  for (auto part = parts.rbegin(); part != parts.rend(); ++part) {
    if (!part->empty()) pending.push_back(std::move(*part));
  }
}

// Set by setRefusals and read before each swap or hard link, so any thread can turn a feature off
// for all of them.
std::atomic<bool> refusesFolderSwaps{false};
std::atomic<bool> refusesHardLinks{false};

}  // namespace

// Follows links and has no size cap. A folder is refused with EISDIR rather than read.
std::string read(const std::filesystem::path& path) {
  Descriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  if (file.get() < 0) throw FileError("read", path, errno);
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) throw FileError("read", path, errno);
  if (S_ISDIR(info.st_mode)) throw FileError("read", path, EISDIR);
  return ReadableFile(std::move(file), path, info, std::numeric_limits<std::size_t>::max()).readAll();
}

std::optional<std::string> readRegular(const std::filesystem::path& path, std::size_t maxBytes, bool followLink) {
  return readRegularAt(AT_FDCWD, path.c_str(), maxBytes, followLink);
}

std::optional<std::string> readRegularAt(int folder, const char* path, std::size_t maxBytes, bool followLink) {
  // Every failure gives nothing instead of throwing. O_NONBLOCK keeps a FIFO at the path from
  // holding the open, and the check below refuses anything that is not a regular file.
  Descriptor file{::openat(folder, path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW))};
  if (file.get() < 0) return std::nullopt;
  struct stat info {};
  if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0 ||
      static_cast<std::uintmax_t>(info.st_size) > maxBytes) {
    return std::nullopt;
  }
  std::string bytes;
  // The 64 spare bytes leave room for a file that grows a little between fstat and the reads.
  bytes.reserve(static_cast<std::size_t>(info.st_size) + 64);
  char buffer[1 << 16];
  // Example: with maxBytes 10 and a file that reaches 11 bytes while it is read, the loop ends
  // holding more than 10 bytes and gives nothing.
  while (bytes.size() <= maxBytes) {
    const ssize_t count = ::read(file.get(), buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return std::nullopt;
    if (count == 0) return bytes;
    bytes.append(buffer, static_cast<std::size_t>(count));
  }
  return std::nullopt;  // it grew past the limit while read
}

void writeAtomically(const std::filesystem::path& path, std::string_view bytes, bool keepMode) {
  // A bare file name has an empty parent, so the current folder is opened instead.
  const std::filesystem::path parent = path.parent_path().empty() ? "." : path.parent_path();
  std::optional<Folder> folder;
  try {
    folder.emplace(Folder::open(parent));
  } catch (const FileError& error) {
    throw FileError("write", path, error.code());  // named as the write it stops
  }
  folder->writeAtomically(path.filename().string(), bytes, keepMode);
}

// The check afterwards makes sure a folder stands at the path, reporting ENOTDIR when something
// else does.
void createFolders(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::create_directories(path, error);
  if (error) throw FileError("create the folder", path, error.message());
  if (!std::filesystem::is_directory(path, error)) throw FileError("create the folder", path, ENOTDIR);
}

// Resolves path to an absolute path with every link replaced by its target, as realpath does,
// except that names that do not exist are kept as written instead of failing. Components wait on a
// stack with the next one on top: a relative path gets the current folder's components pushed
// above its own, and a link's target is pushed in place of the link. Gives nothing for an empty
// path, a path holding NUL, an error other than a missing entry, or more than maxLinkHops links.
std::optional<std::string> resolvedPath(std::string_view path) {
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
    // Example: for "/a/../b" with /a a plain folder, result becomes "/a", then ".." cuts it back
    // to "", and then it becomes "/b".
    std::string candidate = result + "/" + name;
    struct stat info {};
    if (::lstat(candidate.c_str(), &info) != 0) {
      // A missing entry, or one under something that is not a folder, is kept as text; every later
      // name then fails its lstat the same way.
      if (errno != ENOENT && errno != ENOTDIR) return std::nullopt;
      result = std::move(candidate);
      continue;
    }
    if (!S_ISLNK(info.st_mode)) {
      result = std::move(candidate);
      continue;
    }
    if (++hops > maxLinkHops) return std::nullopt;
    // st_size gives the target's length, and 256 is used when it reports 0. The extra byte lets a
    // full buffer show that the text may have been cut.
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
    // An absolute target starts again from the root. A relative one continues from the link's
    // folder, which is what result holds at this point.
    if (target.front() == '/') result.clear();
    pushComponents(pending, target);
  }
  return result.empty() ? std::string("/") : result;
}

namespace {
constexpr std::string_view temporaryMark = ".tmp-";
}  // namespace

// The result is "." + name + mark + a random UUID, so it is hidden, and the UUID makes it new to
// each call.
std::string markedName(std::string_view name, std::string_view mark) {
  // Built by appending, as a literal put in front trips a false overlap
  // warning of g++ 12 at -O3.
  return std::string(1, '.').append(name).append(mark).append(UUID::random());
}

std::optional<std::string_view> markedStem(std::string_view entry, std::string_view mark) {
  constexpr std::size_t uuidLength = 36;
  // A marked name is at least as long as the dot, the mark and a 36-character UUID together, which
  // also keeps markAt at 1 or more.
  if (entry.size() < 1 + mark.size() + uuidLength || !entry.starts_with('.')) return std::nullopt;
  const std::size_t uuidAt = entry.size() - uuidLength;
  const std::size_t markAt = uuidAt - mark.size();
  if (entry.substr(markAt, mark.size()) != mark || !UUID::isRandomText(entry.substr(uuidAt))) return std::nullopt;
  // The stem is whatever lies between the leading dot and the mark; with mark ".tmp-", ".a.tmp-"
  // followed by a UUID gives "a".
  return entry.substr(1, markAt - 1);
}

std::string temporaryName(std::string_view name) { return markedName(name, temporaryMark); }

bool isTemporaryName(std::string_view entry) {
  const std::optional<std::string_view> stem = markedStem(entry, temporaryMark);
  // The stem must itself be a plain name: "..tmp-" followed by a UUID has an empty stem and does
  // not count.
  return stem && isPlainEntryName(*stem);
}

ReadableFile::ReadableFile(Descriptor file, std::filesystem::path path, const struct stat& info, std::size_t maxBytes)
    : file_(std::move(file)), path_(std::move(path)), info_(info), maxBytes_(maxBytes) {}

// Reads to the end of the file, since st_size only sizes the reserve. Bytes past maxBytes_ mean
// the file grew after its size was checked.
std::string ReadableFile::readAll() {
  std::string bytes;
  if (info_.st_size > 0) bytes.reserve(static_cast<std::size_t>(info_.st_size));
  char buffer[1 << 16];
  for (;;) {
    const ssize_t count = ::read(file_.get(), buffer, sizeof buffer);
    if (count < 0) {
      if (errno == EINTR) continue;
      throw FileError("read", path_, errno);
    }
    if (count == 0) return bytes;
    bytes.append(buffer, static_cast<std::size_t>(count));
    if (bytes.size() > maxBytes_) {
      throw FileError("read", path_, "it grew past " + std::to_string(maxBytes_) + " bytes while read");
    }
  }
}

Folder Folder::open(const std::filesystem::path& path) {
  // Unlike the entries opened through a Folder, this path is resolved with links followed.
  Descriptor folder{::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (folder.get() < 0) throw FileError("open the folder", path, errno);
  return Folder(std::move(folder), path);
}

Folder Folder::folder(std::string_view name) const {
  const std::filesystem::path path = path_ / std::string(name);
  requirePlainName("open the folder", path_, name);
  // O_NOFOLLOW makes a link at name fail instead of opening the place it points to.
  Descriptor folder{::openat(folder_.get(), std::string(name).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)};
  if (folder.get() < 0) throw refusedEntry("open the folder", path, errno, folder_.get(), name);
  return Folder(std::move(folder), path);
}

Folder Folder::createFolder(std::string_view name) const {
  requirePlainName("create the folder", path_, name);
  // mkdirat fails with EEXIST for any entry already there. The new folder is then opened like any
  // other, without following links.
  if (::mkdirat(folder_.get(), std::string(name).c_str(), 0755) != 0) {
    throw FileError("create the folder", path_ / std::string(name), errno);
  }
  return folder(name);
}

ReadableFile Folder::openFile(std::string_view name, std::size_t maxBytes) const {
  const std::filesystem::path path = path_ / std::string(name);
  requirePlainName("read", path_, name);
  // Non-blocking, so a FIFO put in the file's place cannot hold the reader.
  Descriptor file{::openat(folder_.get(), std::string(name).c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC)};
  if (file.get() < 0) throw refusedEntry("read", path, errno, folder_.get(), name);
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) throw FileError("read", path, errno);
  if (!S_ISREG(info.st_mode)) throw FileError("read", path, "it is not a regular file");
  // The size is checked before reading, and ReadableFile checks it again as the bytes come in.
  if (info.st_size < 0 || static_cast<std::uintmax_t>(info.st_size) > maxBytes) {
    throw FileError("read", path, "it is larger than " + std::to_string(maxBytes) + " bytes");
  }
  // O_NONBLOCK stays: it changes nothing for a regular file's reads.
  return ReadableFile(std::move(file), path, info, maxBytes);
}

std::optional<struct stat> Folder::entry(std::string_view name) const {
  if (!isPlainEntryName(name)) return std::nullopt;
  struct stat info {};
  // Describes the entry itself, a link included, not what it points to. Gives nothing for a bad
  // name or a failed lookup.
  if (::fstatat(folder_.get(), std::string(name).c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  return info;
}

std::vector<std::string> Folder::names(std::size_t limit) const {
  std::vector<std::string> names;
  // The listing reads through a descriptor of its own, so this one keeps
  // its place for later calls.
  const int listed = ::openat(folder_.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Errors give an empty or partial list rather than throwing. The order is whatever readdir
  // returns, and at most limit names are kept.
  if (listed < 0) return names;
  // fdopendir takes over listed, so closedir closes it; only in this failure case must it be
  // closed by hand.
  DIR* folder = ::fdopendir(listed);
  if (folder == nullptr) {
    ::close(listed);
    return names;
  }
  while (names.size() < limit) {
    const dirent* item = ::readdir(folder);
    if (item == nullptr) break;
    const std::string_view name = item->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(folder);
  return names;
}

void Folder::writeAtomically(std::string_view name, std::string_view bytes, bool keepMode) const {
  const std::filesystem::path path = path_ / std::string(name);
  requirePlainName("write", path_, name);
  const std::string temporary = temporaryName(name);
  // O_EXCL with a fresh name makes the temporary a file new to this call; the umask still cuts the
  // 0644.
  Descriptor file{::openat(folder_.get(), temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644)};
  if (file.get() < 0) throw FileError("write", path, errno);
  // Every failure after the temporary exists removes it before throwing, leaving the entry at name
  // as it was.
  const auto fail = [&](int error) {
    ::unlinkat(folder_.get(), temporary.c_str(), 0);
    throw FileError("write", path, error);
  };
  struct stat replaced {};
  // With keepMode, a regular file already at name lends its permission bits. fstatat follows links
  // here, so for a link the mode comes from its target.
  if (keepMode && ::fstatat(folder_.get(), std::string(name).c_str(), &replaced, 0) == 0 &&
      S_ISREG(replaced.st_mode) && ::fchmod(file.get(), replaced.st_mode & 0777) != 0) {
    fail(errno);
  }
  if (!writeAllBytes(file.get(), bytes)) fail(errno);
  // close is checked because it can be the call that reports a failed write.
  if (::close(file.release()) != 0) fail(errno);
  // Renamed inside the one open folder: a link at the name is replaced.
  if (::renameat(folder_.get(), temporary.c_str(), folder_.get(), std::string(name).c_str()) != 0) fail(errno);
}

void Folder::writeLink(std::string_view name, std::string_view target) const {
  const std::filesystem::path path = path_ / std::string(name);
  requirePlainName("make the link", path_, name);
  if (target.empty() || target.find('\0') != std::string_view::npos) {
    throw FileError("make the link", path, "its target is empty or holds a NUL byte");
  }
  const std::string temporary = temporaryName(name);
  // The link is made under a temporary name and then renamed over name, so readers of name see
  // either the old entry or the new link.
  if (::symlinkat(std::string(target).c_str(), folder_.get(), temporary.c_str()) != 0) {
    throw FileError("make the link", path, errno);
  }
  // rename() puts a link over a file or link, and refuses a folder.
  if (::renameat(folder_.get(), temporary.c_str(), folder_.get(), std::string(name).c_str()) != 0) {
    const int error = errno;
    ::unlinkat(folder_.get(), temporary.c_str(), 0);
    throw FileError("make the link", path, error);
  }
}

void Folder::create(std::string_view name, std::string_view bytes, PendingFlush& pending) const {
  const std::filesystem::path path = path_ / std::string(name);
  requirePlainName("write", path_, name);
  // O_EXCL makes this fail with EEXIST when name exists. The file is not synced here; pending
  // takes its descriptor for a later flush.
  Descriptor file{::openat(folder_.get(), std::string(name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644)};
  if (file.get() < 0) throw FileError("write", path, errno);
  if (!writeAllBytes(file.get(), bytes)) throw FileError("write", path, errno);
  pending.add(std::move(file), path);
}

void PendingFlush::add(Descriptor file, std::filesystem::path path) { files_.emplace_back(std::move(file), std::move(path)); }

void PendingFlush::flush() {
  for (auto& [file, path] : files_) {
    // Each file is synced and then closed, in order. The first failure throws, and the list is
    // cleared only when every file has gone through.
    if (::fsync(file.get()) != 0 || ::close(file.release()) != 0) throw FileError("write", path, errno);
  }
  files_.clear();
}

void Folder::sync() const {
  // Syncing the folder is what makes the entries created, renamed and removed in it durable.
  if (::fsync(folder_.get()) != 0) throw FileError("flush the folder", path_, errno);
}

void Folder::renameNew(std::string_view from, std::string_view to) const {
  requirePlainName("move", path_, from);
  requirePlainName("move", path_, to);
  const std::string source(from);
  const std::string target(to);
  // Never replaces anything: an entry already at `to` gives EEXIST.
  if (renameNoReplace(folder_.get(), source, folder_.get(), target) != 0) {
    throw FileError("move " + (path_ / source).string() + " to", path_ / target, errno);
  }
}

bool Folder::exchange(std::string_view from, std::string_view to) const {
  requirePlainName("swap", path_, from);
  requirePlainName("swap", path_, to);
  const std::string first(from);
  const std::string second(to);
  // false means only that swapping is unavailable, turned off by setting or refused by the file
  // system, so the caller must fall back. Any other failure throws.
  if (refusesFolderSwaps.load()) return false;
  if (renameBetween(folder_.get(), first, folder_.get(), second, true) == 0) return true;
  if (isUnsupportedRename(errno)) return false;
  throw FileError("swap " + (path_ / first).string() + " with", path_ / second, errno);
}

bool Folder::linkInto(std::string_view name, const Folder& other) const {
  if (!isPlainEntryName(name) || refusesHardLinks.load()) return false;
  const std::string entry(name);
  // Makes a hard link under the same name in other. Any failure, an existing entry included, gives
  // false.
  return ::linkat(folder_.get(), entry.c_str(), other.folder_.get(), entry.c_str(), 0) == 0;
}

bool Folder::moveInto(std::string_view name, const Folder& other) const {
  if (!isPlainEntryName(name)) return false;
  const std::string entry(name);
  // Moves the entry under its own name into other, never over an existing entry; false on any
  // failure.
  return renameNoReplace(folder_.get(), entry, other.folder_.get(), entry) == 0;
}

bool Folder::remove(std::string_view name) const {
  // Flag 0 removes files and links, but not folders.
  return isPlainEntryName(name) && ::unlinkat(folder_.get(), std::string(name).c_str(), 0) == 0;
}

bool Folder::removeFolder(std::string_view name) const {
  // AT_REMOVEDIR removes only an empty folder.
  return isPlainEntryName(name) && ::unlinkat(folder_.get(), std::string(name).c_str(), AT_REMOVEDIR) == 0;
}

std::optional<std::string> Folder::linkTarget(std::string_view name) const {
  if (!isPlainEntryName(name)) return std::nullopt;
  // Far above any system's longest path.
  constexpr std::size_t maxLinkBytes = std::size_t{1} << 16;
  const std::string entry(name);
  std::string target(256, '\0');
  for (;;) {
    // Example: a 300-byte target fills the 256-byte buffer, so the buffer doubles to 512 and the
    // next read returns 300. The loop gives up once the buffer has reached 65536 bytes.
    const ssize_t count = ::readlinkat(folder_.get(), entry.c_str(), target.data(), target.size());
    if (count < 0) return std::nullopt;
    // A result that fills the buffer may have been cut short.
    if (static_cast<std::size_t>(count) < target.size()) {
      target.resize(static_cast<std::size_t>(count));
      return target;
    }
    if (target.size() >= maxLinkBytes) return std::nullopt;
    target.resize(target.size() * 2);
  }
}

// A failure never throws here: it stores its reason in why_ and leaves file_ unset, for require()
// to report later.
FolderLock::FolderLock(const Folder& folder, std::string_view name, bool exclusive)
    : path_(folder.path() / std::string(name)) {
  const std::string entry(name);
  // Non-blocking, so that a FIFO put in its place cannot hold the opener.
  constexpr int flags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  Descriptor file{::openat(folder.descriptor(), entry.c_str(), O_RDWR | O_CREAT | flags, 0644)};
  // flock() needs no write access: a lock file another user made (one run
  // under sudo) locks as well through a descriptor for reading.
  if (file.get() < 0 && (errno == EACCES || errno == EPERM || errno == EROFS)) {
    // Opening read-only does not create the file, so this only helps when the lock file already
    // exists.
    file = Descriptor{::openat(folder.descriptor(), entry.c_str(), O_RDONLY | flags)};
  }
  if (file.get() < 0) {
    why_ = std::strerror(errno);
    return;
  }
  struct stat info {};
  // An entry that is not a regular file, such as a folder or device put at the name, is refused
  // before locking.
  if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
    why_ = "it is not a regular file";
    return;
  }
  // flock waits until the lock is granted. An exclusive lock shuts out every other lock, and a
  // shared one shuts out only exclusive ones. A call interrupted by a signal is retried.
  while (::flock(file.get(), exclusive ? LOCK_EX : LOCK_SH) != 0) {
    if (errno != EINTR) {
      why_ = std::strerror(errno);
      return;
    }
  }
  // Only a locked descriptor is kept, so holding file_ means holding the lock.
  file_ = std::move(file);
}

FolderLock::~FolderLock() {
  // The lock is released explicitly; the descriptor is closed afterwards by its own destructor.
  if (file_.get() >= 0) ::flock(file_.get(), LOCK_UN);
}

void FolderLock::require() const {
  if (!held()) throw FileError("lock", path_, why_);
}

void setRefusals(Refusals refusals) {
  // Each flag is stored on its own, so a reader may see one change before the other.
  refusesFolderSwaps.store(refusals.folderSwaps);
  refusesHardLinks.store(refusals.hardLinks);
}

}  // namespace Files
}  // namespace Kestrel
