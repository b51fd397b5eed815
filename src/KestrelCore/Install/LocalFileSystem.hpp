#pragma once
// The real disk. Reads take regular files only, within a size far above any
// project file, and never block on a FIFO or device put in a project; writes
// are atomic and keep a replaced file's permission bits.

#include <cstddef>

#include "KestrelCore/Install/InstallerFileSystem.hpp"

namespace Kestrel {

class LocalFileSystem final : public InstallerFileSystem {
 public:
  static constexpr std::size_t maxFileBytes = std::size_t{256} << 20;

  // None for anything but a regular UTF-8 file of at most maxFileBytes; a
  // leading byte-order mark stays as U+FEFF.
  std::optional<std::string> read(const std::string& path) const override;
  // The size is checked when the file is opened, before any byte is read.
  std::optional<std::string> readBounded(const std::string& path, std::size_t maxBytes) const override;
  // Links followed; names in byte order, hidden ones included.
  std::optional<std::vector<std::string>> list(const std::string& path) const override;
  bool isDirectory(const std::string& path) const override;
  // Creates the missing parent folders; throws FileError.
  void write(const std::string& path, const std::string& text) override;
  // Whatever is at the path (a folder with its contents); a dangling link is
  // left in place. Throws FileError.
  void remove(const std::string& path) override;
  // A dangling link exists.
  bool exists(const std::string& path) const override;
  bool isReadable(const std::string& path) const override;
};

}  // namespace Kestrel
