#pragma once
// The installers' only way to the disk: every read, listing, test, write and
// removal of a project file goes through one of these, so that a planner can
// run against a project held in memory exactly as against the real one.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Kestrel {

// A file read below a folder without following a link, and why it was
// refused when it was.
struct ConfinedText {
  enum class Refusal { none, link, notRegularFile };
  std::optional<std::string> text;  // none when nothing readable as text is there
  Refusal refusal = Refusal::none;
};

class InstallerFileSystem {
 public:
  virtual ~InstallerFileSystem() = default;

  // The file's text; none when it is missing, unreadable or not UTF-8.
  virtual std::optional<std::string> read(const std::string& path) const = 0;
  // As `read`, and none for a text of more than `maxBytes`. This reads first
  // and checks after; a file system that knows a file's size beforehand
  // refuses a large one without loading it.
  virtual std::optional<std::string> readBounded(const std::string& path, std::size_t maxBytes) const {
    std::optional<std::string> text = read(path);
    if (text && text->size() > maxBytes) return std::nullopt;
    return text;
  }
  // The names of a directory's entries in byte order; none when the path is
  // no directory or cannot be listed.
  virtual std::optional<std::vector<std::string>> list(const std::string& path) const = 0;
  virtual bool isDirectory(const std::string& path) const = 0;
  // Both may throw.
  virtual void write(const std::string& path, const std::string& text) = 0;
  virtual void remove(const std::string& path) = 0;
  virtual bool exists(const std::string& path) const { return read(path).has_value() || isDirectory(path); }
  virtual bool isReadable(const std::string& /*path*/) const { return true; }
  // The link through which writing `path` (`followLast`: a link at the path
  // itself followed to the file it names) or removing it would leave `root`
  // on disk, by its path relative to the root; none when every link on the
  // way stays below the root, or the file system has no links. A path that
  // leaves the root by its own ".." is not this question's to answer.
  virtual std::optional<std::string> outsideLink(std::string_view /*root*/, const std::string& /*path*/,
                                                 bool /*followLast*/) const {
    return std::nullopt;
  }
  // The absolute, standardised path at which writing `path` lands on disk:
  // the links on the way followed, and a link at the path itself too with
  // `followLast`. The path as spelt, without links.
  virtual std::string onDisk(const std::string& path, bool /*followLast*/) const;
  // What the link at `path` itself holds, the link not followed; none when
  // no link is there, or the file system has no links.
  virtual std::optional<std::string> linkTarget(const std::string& /*path*/) const { return std::nullopt; }
  // The file `path` names below `folder` (names only, no "..") as `read`
  // reads it, reached from the opened folder one name at a time: a link
  // there or on the way, and anything but a regular file, is refused rather
  // than read. The folder itself is taken as given. Without links, `read`
  // of the joined path, and a folder there refused.
  virtual ConfinedText readConfined(const std::string& folder, const std::string& path) const;
  // Puts a link holding `target` at `path`, in place of a file or link there
  // and never through it, creating parent folders as `write` does. Throws
  // as `write`; a file system without links refuses.
  virtual void writeLink(const std::string& path, const std::string& target);
};

}  // namespace Kestrel
