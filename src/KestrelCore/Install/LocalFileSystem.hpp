#pragma once
// The real disk. Reads take regular files only, within a size far above any
// project file, and never block on a FIFO or device put in a project; they
// follow links, so that a package store linked from above the project stays
// readable.
//
// Writes and removals stay inside the folders given as writable roots (for
// an install, the project and the backup folder), links included: each is
// reached from the opened root one name at a time, and a link on the way is
// followed only where it leads to a place below the same root: an absolute
// link whose way across the disk enters the root folder (the same device and
// inode, however the path spells it), a relative one whose ".." never climbs
// above the root. A file that is such a link is edited where it points and
// stays a link. Writes are atomic and keep a replaced file's permission bits.

#include <cstddef>
#include <string>
#include <vector>

#include "KestrelCore/Install/InstallerFileSystem.hpp"

namespace Kestrel {

class LocalFileSystem final : public InstallerFileSystem {
 public:
  static constexpr std::size_t maxFileBytes = std::size_t{256} << 20;

  // Reads only: every write and removal is refused.
  LocalFileSystem() = default;
  // Relative roots are taken against the working directory when used.
  explicit LocalFileSystem(std::vector<std::string> writableRoots) : roots_(std::move(writableRoots)) {}

  // None for anything but a regular UTF-8 file of at most maxFileBytes; a
  // leading byte-order mark stays as U+FEFF.
  std::optional<std::string> read(const std::string& path) const override;
  // The size is checked when the file is opened, before any byte is read.
  std::optional<std::string> readBounded(const std::string& path, std::size_t maxBytes) const override;
  // Reads as `read` does, bounded alike; a link below the folder, or an
  // entry of any other kind, is refused before it is opened, and a file
  // swapped for one meanwhile is not opened.
  ConfinedText readConfined(const std::string& folder, const std::string& path) const override;
  // Links followed; names in byte order, hidden ones included.
  std::optional<std::vector<std::string>> list(const std::string& path) const override;
  bool isDirectory(const std::string& path) const override;
  // Creates the missing parent folders. Throws FileError for a path below no
  // writable root or one that would leave its root through a link.
  void write(const std::string& path, const std::string& text) override;
  // A link holding `target` in place of whatever file or link is at the
  // path (never written through), its parents made as `write` makes them.
  // Throws FileError as `write` does, and for a folder at the path.
  void writeLink(const std::string& path, const std::string& target) override;
  // Links resolved as Files::resolvedPath resolves them; the path as spelt
  // when they cannot be (a loop).
  std::string onDisk(const std::string& path, bool followLast) const override;
  // Links on the way are followed, as reads follow them.
  std::optional<std::string> linkTarget(const std::string& path) const override;
  // Whatever is at the path (a folder with its contents, a link as the
  // link); a dangling link, and a link to a folder, are left in place.
  // Throws FileError as `write` does.
  void remove(const std::string& path) override;
  // A dangling link exists.
  bool exists(const std::string& path) const override;
  bool isReadable(const std::string& path) const override;
  // Walks the disk from `root` as `write` and `remove` do; whatever cannot be
  // walked (a missing folder, no permission) names no link.
  std::optional<std::string> outsideLink(std::string_view root, const std::string& path,
                                         bool followLast) const override;

  const std::vector<std::string>& writableRoots() const noexcept { return roots_; }

 private:
  std::vector<std::string> roots_;
};

}  // namespace Kestrel
