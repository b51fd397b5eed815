#pragma once
// Whole-file reads and writes. Writes go to a temporary file in the same
// folder that is renamed into place, so a reader or a crash never sees half a
// file and a failed write leaves the old file as it was.
//
// Folders others can write (the tickets folder) are reached through
// `Files::Folder`: an open folder whose entries are named relative to it, so
// no link is followed below it, and a folder swapped for another meanwhile
// is still the one that was opened.

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace Kestrel {

// A file operation that failed, with the path and the system's reason.
class FileError : public std::runtime_error {
 public:
  FileError(std::string_view action, const std::filesystem::path& path, int error);
  FileError(std::string_view action, const std::filesystem::path& path, std::string_view reason);
  const std::filesystem::path& path() const noexcept { return path_; }
  int code() const noexcept { return code_; }

 private:
  std::filesystem::path path_;
  int code_ = 0;
};

namespace Files {

// Throws FileError when the file cannot be read.
std::string read(const std::filesystem::path& path);
// For files outside input names: the whole file when it is a regular file of
// at most `maxBytes` (checked when opened and while read, in case it grows).
// The open never blocks (a FIFO or device put at the path cannot hold the
// caller), and with `followLink` false a link at the path is not followed.
// Absent on any failure. The string has room for 64 bytes more than it
// holds, so that a JSON parser reads it where it stands.
std::optional<std::string> readRegular(const std::filesystem::path& path, std::size_t maxBytes, bool followLink);
// The same for a path relative to an open folder (`folder` a descriptor),
// which spares the lookup of the folder's own path for each of many files.
std::optional<std::string> readRegularAt(int folder, const char* path, std::size_t maxBytes, bool followLink);
// Throws FileError; the folder must exist. With `keepMode` a file that is
// replaced keeps its read, write and execute bits (a new one gets 0644 less
// the umask).
void writeAtomically(const std::filesystem::path& path, std::string_view bytes, bool keepMode = false);
// Creates the folder and its missing parents; throws FileError.
void createFolders(const std::filesystem::path& path);

// The absolute path with every link that exists along it followed, the way
// the kernel walks it: a ".." after a link leaves the link's target, not the
// folder holding the link. Components that do not exist are kept as written,
// and a ".." after one removes it, so everything that does exist is resolved
// wherever it stands, and a link that leads nowhere yet leads to where it
// names. Absent when the path cannot be resolved (a loop of links).
std::optional<std::string> resolvedPath(std::string_view path);
// As many links as the kernel follows in one path before it gives up.
inline constexpr int maxLinkHops = 40;

// A hidden name of our own for something standing in for `name`: "." +
// name + mark + a random UUID. markedStem gives `name` back from exactly
// that form, and none for any other entry, so a name that merely looks like
// one of ours is never taken for it.
std::string markedName(std::string_view name, std::string_view mark);
std::optional<std::string_view> markedStem(std::string_view entry, std::string_view mark);
// The temporary entry beside `name` through which an atomic write (or a
// link made in its place) replaces it: "." + name + ".tmp-" + a random
// UUID, hidden from listings.
std::string temporaryName(std::string_view name);
// Whether an entry name is exactly one temporaryName makes for a plain
// name. What a write that died leaves is known by this form alone; a name
// that merely looks like it is someone else's.
bool isTemporaryName(std::string_view entry);

// An open descriptor, closed once.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) noexcept : fd_(fd) {}
  Descriptor(Descriptor&& other) noexcept : fd_(other.release()) {}
  Descriptor& operator=(Descriptor&& other) noexcept;
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor();
  int get() const noexcept { return fd_; }
  int release() noexcept;

 private:
  int fd_;
};

// A regular file opened for reading, at most `maxBytes` long.
class ReadableFile {
 public:
  ReadableFile(Descriptor file, std::filesystem::path path, const struct stat& info, std::size_t maxBytes);
  std::int64_t size() const noexcept { return static_cast<std::int64_t>(info_.st_size); }
  timespec modified() const noexcept { return info_.st_mtim; }
  std::uint64_t device() const noexcept { return static_cast<std::uint64_t>(info_.st_dev); }
  std::uint64_t inode() const noexcept { return static_cast<std::uint64_t>(info_.st_ino); }
  // The whole file; throws FileError when it grew past its bound meanwhile.
  std::string readAll();

 private:
  Descriptor file_;
  std::filesystem::path path_;
  struct stat info_;
  std::size_t maxBytes_;
};

// Files just written, flushed to the disk together once all are written: the
// first flush then commits them all, where a flush after each write would
// wait for the disk once per file.
class PendingFlush {
 public:
  void add(Descriptor file, std::filesystem::path path);
  // Flushes and closes every file; throws FileError.
  void flush();

 private:
  std::vector<std::pair<Descriptor, std::filesystem::path>> files_;
};

class Folder {
 public:
  // The folder at `path`, following links on the way there (a root that the
  // user made a link is theirs to make); throws FileError.
  static Folder open(const std::filesystem::path& path);

  const std::filesystem::path& path() const noexcept { return path_; }
  int descriptor() const noexcept { return folder_.get(); }

  // An entry that is itself a folder, not a link to one; throws FileError.
  Folder folder(std::string_view name) const;
  // Makes the entry `name` a new folder and opens it; throws FileError.
  Folder createFolder(std::string_view name) const;
  // An entry that is a regular file of at most `maxBytes`, opened without
  // following a link and without waiting on a FIFO; throws FileError.
  ReadableFile openFile(std::string_view name, std::size_t maxBytes) const;
  std::string read(std::string_view name, std::size_t maxBytes) const { return openFile(name, maxBytes).readAll(); }
  // The entry itself, links not followed; absent when there is none.
  std::optional<struct stat> entry(std::string_view name) const;
  // Entry names, without "." and ".."; empty when the folder cannot be read.
  // At most `limit` of them, for a walk that must stay bounded however
  // large a folder someone made.
  std::vector<std::string> names(std::size_t limit = SIZE_MAX) const;

  // Replaces the entry `name` whole through a temporary file beside it: a
  // link there is replaced, never written through. With `keepMode` as in
  // Files::writeAtomically. Throws FileError.
  void writeAtomically(std::string_view name, std::string_view bytes, bool keepMode = false) const;
  // Makes the entry `name` a symbolic link holding `target`, through a
  // temporary link beside it: a file or link there is replaced (never what a
  // link leads to), a folder is not. Throws FileError.
  void writeLink(std::string_view name, std::string_view target) const;
  // A file that must not exist yet, written and handed to `pending` to be
  // flushed to the disk with the others; throws FileError.
  void create(std::string_view name, std::string_view bytes, class PendingFlush& pending) const;
  // Flushes the folder's entries to the disk; throws FileError.
  void sync() const;

  // Moves the entry `from` to `to` in one step; throws FileError, also when
  // something is at `to` already.
  void renameNew(std::string_view from, std::string_view to) const;
  // Swaps the entries `from` and `to` in one step. False when the file
  // system cannot swap; throws FileError on any other failure.
  bool exchange(std::string_view from, std::string_view to) const;
  // The entry (a link as the link) as a second name in `other`; false when
  // it cannot be made, a folder for one.
  bool linkInto(std::string_view name, const Folder& other) const;
  // Moves the entry into `other` under the same name, in one step; false on
  // failure, also when something is there already (it is never replaced).
  bool moveInto(std::string_view name, const Folder& other) const;
  // Removes the entry, a file or link; false on failure.
  bool remove(std::string_view name) const;
  // Removes the entry, an empty folder; false on failure.
  bool removeFolder(std::string_view name) const;
  // What the entry, a symbolic link, holds; absent when it is no link.
  std::optional<std::string> linkTarget(std::string_view name) const;

 private:
  Folder(Descriptor folder, std::filesystem::path path) : folder_(std::move(folder)), path_(std::move(path)) {}

  Descriptor folder_;
  std::filesystem::path path_;
};

// An advisory lock on a file of a folder, released when it goes. Writers that
// replace single files take it shared, one that swaps whole folders takes it
// exclusive, across threads and processes alike. The file is made when
// missing; one the caller may not write (made by another user) is locked
// through a descriptor opened for reading. Not held when no regular file
// can be opened there (a link, a folder): the caller then changes nothing.
class FolderLock {
 public:
  FolderLock(const Folder& folder, std::string_view name, bool exclusive);
  // Released for every process that shares the descriptor, such as a child
  // forked meanwhile, not only once the last copy closes.
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  bool held() const noexcept { return file_.get() >= 0; }
  // Throws FileError, naming the lock file and why it could not be held,
  // unless held.
  void require() const;

 private:
  Descriptor file_;
  std::filesystem::path path_;
  std::string why_;  // when not held
};

// What some file systems refuse and the local disk does not: swapping two
// folders (NFS, SMB, FAT, exFAT) and hard links (FAT, exFAT, often SMB).
// Tests set them, for the whole process, to send every caller down the road
// such a file system leaves: exchange() and linkInto() then answer false
// as they would there.
struct Refusals {
  bool folderSwaps = false;
  bool hardLinks = false;
};
void setRefusals(Refusals refusals);

}  // namespace Files
}  // namespace Kestrel
