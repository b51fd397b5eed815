#include "KestrelCore/TicketStore/TicketIndexerList.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <unordered_map>

#include "KestrelProtocol/Internal/RecordCoding.hpp"
#include "KestrelProtocol/Support/Files.hpp"
#include "KestrelProtocol/Support/KestrelJSON.hpp"
#include "KestrelProtocol/Support/Locked.hpp"
#include "KestrelProtocol/Support/ParallelLoop.hpp"
#include "KestrelProtocol/Support/SaturatingInteger.hpp"
#include "KestrelProtocol/Support/UnicodeText.hpp"
#include "KestrelProtocol/Support/UntypedJSON.hpp"

namespace Kestrel {

KESTREL_DEFINE_RECORD_CODING(TicketIndexer::Row, KESTREL_FIELD(id), KESTREL_FIELD(stamp), KESTREL_FIELD(entry))
KESTREL_DEFINE_RECORD_CODING(TicketIndexer::Cache, KESTREL_FIELD(version), KESTREL_FIELD(rows))

namespace TicketIndexer {
namespace {

// The tickets folder opened once: each ticket's files are looked up relative
// to it, which spares the walk down the root's own path for every one of
// thousands of files.
class OpenTicketsRoot {
 public:
  explicit OpenTicketsRoot(const std::filesystem::path& root)
      : fd_(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
  ~OpenTicketsRoot() {
    if (fd_ >= 0) ::close(fd_);
  }
  OpenTicketsRoot(const OpenTicketsRoot&) = delete;
  OpenTicketsRoot& operator=(const OpenTicketsRoot&) = delete;
  int fd() const noexcept { return fd_; }

 private:
  int fd_;
};

Date listFileModified(const struct stat& info) {
  return Date::fromSecondsSince1970(static_cast<double>(info.st_mtim.tv_sec) +
                                    static_cast<double>(info.st_mtim.tv_nsec) / 1e9);
}

std::optional<Stamp> stampAt(int folder, const std::string& relative) {
  struct stat info {};
  if (folder < 0 || ::fstatat(folder, relative.c_str(), &info, 0) != 0) return std::nullopt;
  return stamp(info.st_mtim, static_cast<std::int64_t>(info.st_size));
}

void readFixedText(std::string_view text, TicketFixed& fixed) {
  try {
    const nlohmann::json mark = UntypedJSON::parse(text);
    if (!mark.is_object()) return;
    if (auto summary = mark.find("summary"); summary != mark.end() && summary->is_string()) {
      const auto& stored = summary->get_ref<const std::string&>();
      if (!UnicodeText::trimmedWhiteSpace(stored).empty()) fixed.summary = stored;
    }
    if (auto at = mark.find("at"); at != mark.end() && at->is_string()) {
      fixed.at = KestrelJSON::parseDate(at->get_ref<const std::string&>());
    }
    if (auto seconds = mark.find("seconds"); seconds != mark.end()) {
      if (seconds->is_number_integer() && !seconds->is_number_unsigned()) {
        fixed.seconds = seconds->get<std::int64_t>();
      } else if (seconds->is_number()) {
        // A number out of range, or an integer beyond 64 bits, is clamped;
        // it never reaches a plain conversion.
        fixed.seconds = SaturatingInteger::rounded(seconds->get<double>());
      }
    }
  } catch (const DecodingError&) {
    // A damaged mark still says the ticket is done.
  }
}

// done.json at `relative` under `folder`: one failed open when there is
// none, the common case. Only a regular file of bounded size is read, and
// a link is never followed.
std::optional<TicketFixed> fixedAt(int folder, const std::string& relative) {
  const int fd = ::openat(folder, relative.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  struct stat info {};
  TicketFixed fixed;
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
    if (::fstatat(folder, relative.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
    fixed.at = listFileModified(info);
    return fixed;
  }
  std::string text;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && static_cast<std::uint64_t>(info.st_size) <= maxDoneBytes) {
    // Room for one byte more than the file holds shows that it ended; a file
    // that grows meanwhile is read on up to the bound.
    text.resize(static_cast<std::size_t>(info.st_size) + 1);
    std::size_t filled = 0;
    while (true) {
      const ssize_t got = ::read(fd, text.data() + filled, text.size() - filled);
      if (got <= 0) break;
      filled += static_cast<std::size_t>(got);
      if (filled < text.size()) continue;
      if (text.size() > maxDoneBytes) break;
      text.resize(std::min(text.size() * 2, maxDoneBytes + 1));
    }
    text.resize(filled <= maxDoneBytes ? filled : 0);
  }
  ::close(fd);
  if (!text.empty()) readFixedText(text, fixed);
  if (!fixed.at) fixed.at = listFileModified(info);
  return fixed;
}

// The names a refresh looks at, newest ticket first: dot files and the
// `latest` link are never tickets.
std::vector<std::string> listedNames(const std::filesystem::path& root) {
  std::vector<std::string> names;
  std::error_code error;
  std::filesystem::directory_iterator it(root, error);
  if (error) return names;
  for (const std::filesystem::directory_iterator end; it != end; it.increment(error)) {
    if (error) break;
    std::string name = it->path().filename().string();
    if (name == "latest" || name.starts_with('.')) continue;
    names.push_back(std::move(name));
  }
  std::sort(names.begin(), names.end(), std::greater<>());
  return names;
}

}  // namespace

std::optional<TicketFixed> readFixed(const std::filesystem::path& path) { return fixedAt(AT_FDCWD, path.string()); }

bool newestFirst(const TicketEntry& a, const TicketEntry& b) {
  if (a.createdAt != b.createdAt) return a.createdAt > b.createdAt;
  return a.id > b.id;
}

std::string encodeCache(const std::vector<Row>& rows) {
  const JSONEncoder encoder(JSONWriterOptions{.pretty = false, .escapeSlashes = true, .datesAsReferenceSeconds = true});
  return encoder.encode(Cache{cacheVersion, rows});
}

std::optional<std::vector<Row>> decodeCache(std::string_view text) {
  try {
    Cache cache = KestrelJSON::decoder().decode<Cache>(text);
    if (cache.version != cacheVersion) return std::nullopt;
    return std::move(cache.rows);
  } catch (const DecodingError&) {
    return std::nullopt;
  }
}

std::optional<std::vector<Row>> List::cachedRows() const {
  if (!cacheURL_) return std::nullopt;
  const std::optional<std::string> text = Files::readRegular(*cacheURL_, maxCacheBytes, false);
  if (!text) return std::nullopt;
  return decodeCache(*text);
}

std::vector<TicketEntry> List::listOf(const std::vector<Row>& rows) const {
  std::vector<TicketEntry> list(rows.size());
  const OpenTicketsRoot folder(root_);
  // Each position fills only its own element; the reads are what take time.
  ParallelLoop::run(rows.size(), [&](std::size_t i) {
    list[i] = rows[i].entry;
    if (folder.fd() >= 0) list[i].fixed = fixedAt(folder.fd(), list[i].id + "/done.json");
  });
  std::sort(list.begin(), list.end(), newestFirst);
  return list;
}

std::vector<TicketEntry> List::cached() const {
  const std::optional<std::vector<Row>> rows = cachedRows();
  return rows ? listOf(*rows) : std::vector<TicketEntry>{};
}

std::vector<TicketEntry> List::refresh(std::int64_t batch, const Progress& progress) const {
  const std::vector<std::string> names = listedNames(root_);
  std::unordered_map<std::string, const Row*> index;
  const std::vector<Row> cachedList = cachedRows().value_or(std::vector<Row>{});
  // The later of two rows with one id is the one compared.
  for (const Row& row : cachedList) index.insert_or_assign(row.id, &row);

  std::vector<std::optional<Stamp>> stamps(names.size());
  {
    const OpenTicketsRoot folder(root_);
    ParallelLoop::run(names.size(), [&](std::size_t i) { stamps[i] = stampAt(folder.fd(), names[i] + "/ticket.json"); });
  }

  std::vector<Row> kept;
  std::vector<Pending> pending;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string& name = names[i];
    const std::optional<Stamp>& current = stamps[i];
    if (!current) continue;
    if (auto found = index.find(name); found != index.end() && found->second->stamp == *current) {
      kept.push_back(*found->second);
    } else {
      pending.push_back(Pending{name, *current});
    }
  }
  const std::size_t reused = kept.size();

  const std::size_t size = batch >= 2 ? static_cast<std::size_t>(batch) : 1;
  for (std::size_t start = 0; start < pending.size(); start += size) {
    const std::size_t count = std::min(size, pending.size() - start);
    Locked<std::vector<std::optional<Row>>> slots{std::vector<std::optional<Row>>(count)};
    ParallelLoop::run(count, [&](std::size_t i) {
      const Pending& ticket = pending[start + i];
      Row row{ticket.id, ticket.stamp, parse(root_ / ticket.id, ticket.id)};
      slots.withLock([&](std::vector<std::optional<Row>>& held) { held[i] = std::move(row); });
    });
    for (std::optional<Row>& row : slots.copy()) {
      if (row) kept.push_back(std::move(*row));
    }
    if (progress && start + count < pending.size()) progress(listOf(kept));
  }

  if (!pending.empty() || reused != index.size()) writeCache(kept);
  return listOf(kept);
}

std::optional<TicketEntry> List::entry(const std::string& id) const {
  const std::filesystem::path folder = root_ / id;
  if (!stamp((folder / "ticket.json").string())) return std::nullopt;
  TicketEntry entry = parse(folder, id);
  entry.fixed = readFixed(root_ / entry.id / "done.json");
  return entry;
}

void List::writeCache(const std::vector<Row>& rows) const {
  if (!cacheURL_) return;
  std::string bytes;
  try {
    bytes = encodeCache(rows);
  } catch (const EncodingError&) {
    return;
  }
  try {
    Files::createFolders(cacheURL_->parent_path());
  } catch (const FileError&) {
    // The write below fails too, or finds the folder after all.
  }
  try {
    Files::writeAtomically(*cacheURL_, bytes);
  } catch (const FileError&) {
    // The list is complete without its cache; the old file stays whole.
  }
}

}  // namespace TicketIndexer
}  // namespace Kestrel
