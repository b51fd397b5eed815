// The walk over a project folder that feeds ProjectIndex::add.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "KestrelCore/Enricher/ProjectIndex.hpp"
#include "KestrelProtocol/Support/Files.hpp"
#include "KestrelProtocol/Support/Locked.hpp"
#include "KestrelProtocol/Support/ParallelLoop.hpp"
#include "KestrelProtocol/Support/UnicodeText.hpp"

namespace Kestrel {
namespace {

struct WalkItem {
  std::string name;
  bool folder = false;
  std::optional<std::uint64_t> size;  // none when its attributes could not be read
};

// One folder of the walk: its items, read at once and sorted by name, and
// how far the walk has come through them.
struct OpenFolder {
  int fd = -1;
  std::string relative;  // "" for the root, else "a/b/"
  std::vector<WalkItem> items;
  std::size_t next = 0;
};

std::optional<OpenFolder> openFolder(int fd, std::string relative) {
  if (fd < 0) return std::nullopt;
  DIR* stream = ::fdopendir(fd);
  if (stream == nullptr) {
    ::close(fd);
    return std::nullopt;
  }
  OpenFolder folder;
  // fdopendir owns `fd` now; a duplicate stays open to open the items by.
  folder.fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  folder.relative = std::move(relative);
  while (const dirent* item = ::readdir(stream)) {
    const std::string_view name(item->d_name);
    // Hidden items, and "." and "..", are never seen.
    if (name.empty() || name.front() == '.') continue;
    WalkItem entry{std::string(name)};
    struct stat info {};
    if (folder.fd >= 0 && ::fstatat(folder.fd, item->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0) {
      // A link is an item of its own, never the folder it points to.
      entry.folder = S_ISDIR(info.st_mode);
      entry.size = static_cast<std::uint64_t>(std::max<off_t>(info.st_size, 0));
    }
    folder.items.push_back(std::move(entry));
  }
  ::closedir(stream);
  if (folder.fd < 0) return std::nullopt;
  std::sort(folder.items.begin(), folder.items.end(),
            [](const WalkItem& a, const WalkItem& b) { return a.name < b.name; });
  return folder;
}

bool isPruned(std::string_view name) {
  return std::find(ProjectIndex::skippedDirectories.begin(), ProjectIndex::skippedDirectories.end(), name) !=
             ProjectIndex::skippedDirectories.end() ||
         name.ends_with(".xcassets") || name.ends_with(".framework");
}

struct Candidate {
  std::string path;      // for reading
  std::string relative;  // as recorded
  std::string ext;
};

// Depth first, each folder's items in name order.
class ProjectWalk {
 public:
  explicit ProjectWalk(const std::string& root) : root_(root) {
    while (root_.size() > 1 && root_.ends_with('/')) root_.pop_back();
    if (std::optional<OpenFolder> top =
            openFolder(::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC), std::string())) {
      stack_.push_back(std::move(*top));
    }
  }
  ~ProjectWalk() {
    for (OpenFolder& folder : stack_) ::close(folder.fd);
  }
  ProjectWalk(const ProjectWalk&) = delete;
  ProjectWalk& operator=(const ProjectWalk&) = delete;

  bool ended() const { return stack_.empty(); }

  // The next file that may be read as source, or none at the end.
  std::optional<Candidate> next(std::int64_t maxFileBytes) {
    while (!stack_.empty()) {
      OpenFolder& folder = stack_.back();
      if (folder.next == folder.items.size()) {
        ::close(folder.fd);
        stack_.pop_back();
        continue;
      }
      const WalkItem& item = folder.items[folder.next++];
      std::string relative = folder.relative + item.name;
      if (item.folder) {
        if (isPruned(item.name)) continue;
        const int fd = ::openat(folder.fd, item.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (std::optional<OpenFolder> inner = openFolder(fd, relative + "/")) stack_.push_back(std::move(*inner));
        continue;
      }
      if (std::optional<Candidate> candidate = asCandidate(item, std::move(relative), maxFileBytes)) return candidate;
    }
    return std::nullopt;
  }

 private:
  std::optional<Candidate> asCandidate(const WalkItem& item, std::string relative, std::int64_t maxFileBytes) const {
    const std::size_t dot = item.name.rfind('.');
    if (dot == std::string::npos) return std::nullopt;
    std::string ext = UnicodeText::lowercased(std::string_view(item.name).substr(dot + 1));
    if (std::find(ProjectIndex::sourceExtensions.begin(), ProjectIndex::sourceExtensions.end(), ext) ==
        ProjectIndex::sourceExtensions.end()) {
      return std::nullopt;
    }
    if (maxFileBytes < 0 || (item.size && *item.size > static_cast<std::uint64_t>(maxFileBytes))) return std::nullopt;
    std::string path = root_ == "/" ? "/" + relative : root_ + "/" + relative;
    if (ext == "xml" && path.find("/res/") == std::string::npos) return std::nullopt;
    return Candidate{std::move(path), std::move(relative), std::move(ext)};
  }

  std::string root_;
  std::vector<OpenFolder> stack_;
};

// The text of one file; none when it cannot be read whole as UTF-8 text of
// at most `maxFileBytes` (what is read counts, not what the walk saw: a
// link, a file that grew, a FIFO named like source).
std::optional<std::string> readSource(const Candidate& candidate, std::int64_t maxFileBytes) {
  std::optional<std::string> text = Files::readRegular(candidate.path, static_cast<std::size_t>(maxFileBytes), true);
  if (!text || !UnicodeText::isValidUTF8(*text)) return std::nullopt;
  return text;
}

}  // namespace

void ProjectIndex::build(std::int64_t maxFiles, std::int64_t maxFileBytes) {
  entries.clear();
  fileCount = 0;
  ProjectWalk walk(root);
  if (maxFiles <= 0) return;
  for (;;) {
    std::vector<Candidate> batch;
    while (static_cast<std::int64_t>(batch.size()) < maxFiles - fileCount) {
      std::optional<Candidate> candidate = walk.next(maxFileBytes);
      if (!candidate) break;
      batch.push_back(std::move(*candidate));
    }
    if (batch.empty()) return;
    Locked<std::vector<std::optional<std::vector<Entry>>>> slots(
        std::vector<std::optional<std::vector<Entry>>>(batch.size()));
    ParallelLoop::run(batch.size(), [&](std::size_t i) {
      std::optional<std::vector<Entry>> found;
      if (const std::optional<std::string> text = readSource(batch[i], maxFileBytes)) {
        ProjectIndex file;
        file.addUTF8(*text, batch[i].relative, batch[i].ext);
        found = std::move(file.entries);
      }
      slots.withLock([&](auto& stored) { stored[i] = std::move(found); });
    });
    slots.withLock([&](auto& stored) {
      std::size_t total = entries.size();
      for (const std::optional<std::vector<Entry>>& found : stored) total += found ? found->size() : 0;
      entries.reserve(total);
      for (std::optional<std::vector<Entry>>& found : stored) {
        if (!found) continue;
        entries.insert(entries.end(), std::make_move_iterator(found->begin()), std::make_move_iterator(found->end()));
        ++fileCount;
      }
    });
    if (fileCount >= maxFiles || walk.ended()) return;
  }
}

}  // namespace Kestrel
