#include "KestrelCore/TicketStore/TicketIndexerList.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <string_view>
#include <thread>
#include <utility>
#include <nlohmann/json.hpp>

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
KESTREL_DEFINE_RECORD_CODING(TicketIndexer::Cache, KESTREL_FIELD(version), KESTREL_FIELD(rows).itemsDecodedInParallel())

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

// "name/file", made on the stack when short: a refresh makes two for each
// ticket.
class PathInFolder {
 public:
  PathInFolder(std::string_view name, std::string_view file) {
    const std::size_t size = name.size() + 1 + file.size();
    if (size >= sizeof short_) {
      long_.append(name).append(1, '/').append(file);
      return;
    }
    std::memcpy(short_, name.data(), name.size());
    short_[name.size()] = '/';
    std::memcpy(short_ + name.size() + 1, file.data(), file.size());
    short_[size] = '\0';
  }
  PathInFolder(const PathInFolder&) = delete;
  PathInFolder& operator=(const PathInFolder&) = delete;
  const char* c_str() const noexcept { return long_.empty() ? short_ : long_.c_str(); }

 private:
  char short_[96];
  std::string long_;
};

std::optional<Stamp> stampAt(int folder, const char* relative) {
  struct stat info {};
  if (folder < 0 || ::fstatat(folder, relative, &info, 0) != 0) return std::nullopt;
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
std::optional<TicketFixed> fixedAt(int folder, const char* relative) {
  const int fd = ::openat(folder, relative, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  struct stat info {};
  TicketFixed fixed;
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
    if (::fstatat(folder, relative, &info, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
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

// The fix record of an entry: done.json in the folder its id names, one of
// those the list takes for tickets. A cache file changed by hand names no
// folder elsewhere, through ".." or through the `latest` link.
std::optional<TicketFixed> fixedOf(int root, std::string_view id) {
  if (root < 0 || !isTicketName(id)) return std::nullopt;
  return fixedAt(root, PathInFolder(id, "done.json").c_str());
}

constexpr JSONWriterOptions cacheWriting{.pretty = false, .escapeSlashes = true, .datesAsReferenceSeconds = true};

// What stands before and after the rows in a cache file, as the encoder
// writes an empty one.
const std::pair<std::string, std::string>& cacheFrame() {
  static const std::pair<std::string, std::string> frame = [] {
    const std::string empty = JSONEncoder(cacheWriting).encode(Cache{cacheVersion, {}});
    const std::size_t rows = empty.rfind("[]");
    return std::pair{empty.substr(0, rows + 1), empty.substr(rows + 1)};
  }();
  return frame;
}

// Steps through JSON text that a decoder has accepted, value by value,
// never past its end; any surprise stops it.
class JSONSteps {
 public:
  explicit JSONSteps(std::string_view text) : text_(text) {}

  std::size_t at() const noexcept { return at_; }
  void skipSpace() noexcept {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r')) {
      ++at_;
    }
  }
  bool take(char c) noexcept {
    if (at_ >= text_.size() || text_[at_] != c) return false;
    ++at_;
    return true;
  }
  // A string's contents as written, escapes and all. Most of a cache file
  // is inside strings, so the search for their end is memchr's.
  std::optional<std::string_view> string() noexcept {
    if (!take('"')) return std::nullopt;
    const std::size_t start = at_;
    for (;;) {
      const void* quote = std::memchr(text_.data() + at_, '"', text_.size() - at_);
      if (quote == nullptr) return std::nullopt;
      const std::size_t end = static_cast<std::size_t>(static_cast<const char*>(quote) - text_.data());
      // Escaped when an odd number of backslashes stands before it.
      std::size_t backslashes = 0;
      while (end - backslashes > start && text_[end - backslashes - 1] == '\\') ++backslashes;
      at_ = end + 1;
      if (backslashes % 2 == 0) return text_.substr(start, end - start);
    }
  }
  bool skipValue() noexcept {
    if (at_ >= text_.size()) return false;
    if (text_[at_] == '"') return string().has_value();
    if (text_[at_] != '{' && text_[at_] != '[') {
      while (at_ < text_.size() && std::string_view(",]} \t\n\r").find(text_[at_]) == std::string_view::npos) ++at_;
      return true;
    }
    std::size_t depth = 0;
    while (at_ < text_.size()) {
      const char c = text_[at_];
      if (c == '"') {
        if (!string()) return false;
        continue;
      }
      ++at_;
      if (c == '{' || c == '[') {
        ++depth;
      } else if ((c == '}' || c == ']') && --depth == 0) {
        return true;
      }
    }
    return false;
  }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace

std::optional<TicketFixed> readFixed(const std::filesystem::path& path) { return fixedAt(AT_FDCWD, path.c_str()); }

bool newestFirst(const TicketEntry& a, const TicketEntry& b) {
  if (a.createdAt != b.createdAt) return a.createdAt > b.createdAt;
  return a.id > b.id;
}

std::string encodeCache(const std::vector<Row>& rows) { return JSONEncoder(cacheWriting).encode(Cache{cacheVersion, rows}); }

std::string encodeRow(const Row& row) { return JSONEncoder(cacheWriting).encode(row); }

std::string cacheOfRowTexts(const std::vector<std::string_view>& rows) {
  const auto& [before, after] = cacheFrame();
  std::size_t size = before.size() + after.size() + rows.size();
  for (const std::string_view row : rows) size += row.size();
  std::string text;
  text.reserve(size);
  text += before;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i > 0) text += ',';
    text += rows[i];
  }
  text += after;
  return text;
}

namespace {

// A text, or a string whose spare room spares the parser a copy.
template <class Text>
std::optional<std::vector<Row>> rowsOfCache(const Text& text) {
  try {
    Cache cache = KestrelJSON::decoder().decode<Cache>(text);
    if (cache.version != cacheVersion) return std::nullopt;
    return std::move(cache.rows);
  } catch (const DecodingError&) {
    return std::nullopt;
  }
}

}  // namespace

std::optional<std::vector<Row>> decodeCache(std::string_view text) { return rowsOfCache(text); }

std::optional<std::vector<std::string_view>> rowTexts(std::string_view text) {
  JSONSteps steps(text);
  steps.skipSpace();
  if (!steps.take('{')) return std::nullopt;
  std::optional<std::vector<std::string_view>> rows;
  steps.skipSpace();
  if (steps.take('}')) return std::nullopt;
  for (;;) {
    steps.skipSpace();
    const std::optional<std::string_view> key = steps.string();
    // An escaped key could be "rows" to the decoder and not here.
    if (!key || key->find('\\') != std::string_view::npos) return std::nullopt;
    steps.skipSpace();
    if (!steps.take(':')) return std::nullopt;
    steps.skipSpace();
    if (*key == "rows") {
      // A later "rows" is the one the decoder keeps.
      rows.emplace();
      if (!steps.take('[')) return std::nullopt;
      steps.skipSpace();
      if (!steps.take(']')) {
        for (;;) {
          steps.skipSpace();
          const std::size_t start = steps.at();
          if (!steps.skipValue()) return std::nullopt;
          rows->push_back(text.substr(start, steps.at() - start));
          steps.skipSpace();
          if (steps.take(']')) break;
          if (!steps.take(',')) return std::nullopt;
        }
      }
    } else if (!steps.skipValue()) {
      return std::nullopt;
    }
    steps.skipSpace();
    if (steps.take('}')) return rows;
    if (!steps.take(',')) return std::nullopt;
  }
}

std::optional<std::string> List::cacheText() const {
  if (!cacheURL_) return std::nullopt;
  return Files::readRegular(*cacheURL_, maxCacheBytes, false);
}

std::optional<std::vector<Row>> List::cachedRows() const {
  const std::optional<std::string> text = cacheText();
  if (!text) return std::nullopt;
  return rowsOfCache(*text);
}

std::vector<TicketEntry> List::listOf(const std::vector<Row*>& rows, bool handOver) const {
  // Positions are sorted rather than entries, which are large to move, with
  // their dates gathered in one place: only equal dates touch the entries.
  std::vector<std::pair<Date, std::size_t>> order;
  order.reserve(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) order.emplace_back(rows[i]->entry.createdAt, i);
  std::sort(order.begin(), order.end(), [&](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first > b.first;  // as newestFirst has it
    return newestFirst(rows[a.second]->entry, rows[b.second]->entry);
  });
  std::vector<TicketEntry> list(rows.size());
  const OpenTicketsRoot folder(root_);
  // Each position fills only its own element: the entry, then its fix
  // record read now.
  ParallelLoop::run(rows.size(), [&](std::size_t k) {
    const Row& row = *rows[order[k].second];
    TicketEntry& listed = list[k];
    if (handOver) {
      listed = std::move(rows[order[k].second]->entry);
    } else {
      listed = row.entry;
    }
    listed.fixed = fixedOf(folder.fd(), listed.id);
  });
  return list;
}

std::vector<TicketEntry> List::cached() const {
  std::optional<std::vector<Row>> rows = cachedRows();
  if (!rows) return {};
  std::vector<Row*> all;
  all.reserve(rows->size());
  for (Row& row : *rows) all.push_back(&row);
  return listOf(all, true);
}

std::vector<TicketEntry> List::refresh(std::int64_t batch, const Progress& progress) const {
  std::vector<std::string> names;
  std::vector<std::optional<Stamp>> stamps;
  // The cache's text stays at hand: rows kept unchanged are written back as
  // they stand there rather than encoded again.
  std::optional<std::string> text;
  std::vector<Row> cachedList;
  // The folder and the cache are read side by side, neither needing the
  // other. The caller's thread takes the cache: its parser, kept from one
  // refresh to the next, has the file's size already, where a new thread's
  // would have to grow. With one core the folder goes first, which measures
  // faster. Each of the two calls takes the part it would rather have, or
  // else the one left.
  const std::thread::id caller = std::this_thread::get_id();
  const bool folderFirst = ParallelLoop::availableCores() < 2;
  std::atomic<int> taken{0};
  ParallelLoop::run(2, [&](std::size_t) {
    constexpr int cachePart = 1;
    constexpr int folderPart = 2;
    int part = !folderFirst && std::this_thread::get_id() == caller ? cachePart : folderPart;
    if ((taken.fetch_or(part) & part) != 0) {
      part ^= cachePart | folderPart;
      taken.fetch_or(part);
    }
    if (part == folderPart) {
      names = ticketNames(root_).value_or(std::vector<std::string>{});
      stamps.resize(names.size());
      const OpenTicketsRoot folder(root_);
      ParallelLoop::run(names.size(), [&](std::size_t i) {
        stamps[i] = stampAt(folder.fd(), PathInFolder(names[i], "ticket.json").c_str());
      });
    } else {
      text = cacheText();
      if (text) cachedList = rowsOfCache(*text).value_or(std::vector<Row>{});
    }
  });

  // Each name's row in the cache, the later of two with one id. The rows
  // mostly stand in the names' order, so a search first tries the name
  // after the one found last.
  std::vector<Row*> latest(names.size(), nullptr);
  // Whether a cached ticket is gone or has changed: the cache then loses a
  // row even when nothing is decoded.
  bool lost = false;
  std::size_t next = 0;
  for (Row& row : cachedList) {
    std::size_t at = next;
    if (at >= names.size() || names[at] != row.id) {
      const auto found = std::lower_bound(names.begin(), names.end(), row.id, std::greater<>());
      if (found == names.end() || *found != row.id) {
        lost = true;
        continue;
      }
      at = static_cast<std::size_t>(found - names.begin());
    }
    latest[at] = &row;
    next = at + 1;
  }
  std::vector<Row*> reusable(names.size(), nullptr);
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (!latest[i]) continue;
    if (stamps[i] && latest[i]->stamp == *stamps[i]) {
      reusable[i] = latest[i];
    } else {
      lost = true;
    }
  }

  // The kept rows stay where they are: reused ones in the cache's list,
  // decoded ones in a list reserved whole, so no row is copied or moved.
  std::vector<Row*> kept;
  kept.reserve(names.size());
  std::vector<Pending> pending;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (!stamps[i]) continue;
    if (reusable[i]) {
      kept.push_back(reusable[i]);  // the reused rows come first
    } else {
      pending.push_back(Pending{names[i], *stamps[i]});
    }
  }
  const std::size_t reused = kept.size();
  std::vector<Row> decodedRows;
  decodedRows.reserve(pending.size());

  const std::size_t size = batch >= 2 ? static_cast<std::size_t>(batch) : 1;
  for (std::size_t start = 0; start < pending.size(); start += size) {
    const std::size_t count = std::min(size, pending.size() - start);
    Locked<std::vector<std::optional<Row>>> slots{std::vector<std::optional<Row>>(count)};
    ParallelLoop::run(count, [&](std::size_t i) {
      const Pending& ticket = pending[start + i];
      Row row{ticket.id, ticket.stamp, parse(root_ / ticket.id, ticket.id)};
      slots.withLock([&](std::vector<std::optional<Row>>& held) { held[i] = std::move(row); });
    });
    std::vector<std::optional<Row>> filled;
    slots.withLock([&](std::vector<std::optional<Row>>& held) { filled.swap(held); });
    for (std::optional<Row>& row : filled) {
      if (!row) continue;
      decodedRows.push_back(std::move(*row));
      kept.push_back(&decodedRows.back());
    }
    if (progress && start + count < pending.size()) progress(listOf(kept, false));
  }

  // The text of every row to write, taken before the list takes the rows'
  // entries; then the file is written while the list is built (with one
  // core, first, which measures faster).
  std::vector<std::string> encoded;
  std::vector<std::string_view> written;
  bool writes = cacheURL_ && (!pending.empty() || lost);
  if (writes) {
    std::optional<std::vector<std::string_view>> texts;
    if (reused > 0 && text) texts = rowTexts(*text);
    if (texts && texts->size() != cachedList.size()) texts.reset();
    try {
      encoded.reserve(kept.size());  // never moved: the views below point into it
      written.reserve(kept.size());
      for (std::size_t k = 0; k < kept.size(); ++k) {
        written.push_back(texts && k < reused ? (*texts)[static_cast<std::size_t>(kept[k] - cachedList.data())]
                                              : std::string_view(encoded.emplace_back(encodeRow(*kept[k]))));
      }
    } catch (const EncodingError&) {
      writes = false;  // the list is complete without its cache; the old file stays
    }
  }
  std::vector<TicketEntry> list;
  ParallelLoop::run(writes ? 2 : 1, [&](std::size_t part) {
    if (writes && part == 0) {
      writeBytes(cacheOfRowTexts(written));
    } else {
      list = listOf(kept, true);
    }
  });
  return list;
}

std::optional<TicketEntry> List::entry(const std::string& id) const {
  const std::filesystem::path folder = root_ / id;
  if (!stamp((folder / "ticket.json").string())) return std::nullopt;
  TicketEntry entry = parse(folder, id);
  entry.fixed = fixedOf(OpenTicketsRoot(root_).fd(), entry.id);
  return entry;
}

void List::writeCache(const std::vector<Row>& rows) const {
  if (!cacheURL_) return;
  try {
    writeBytes(encodeCache(rows));
  } catch (const EncodingError&) {
  }
}

void List::writeBytes(const std::string& bytes) const {
  if (!cacheURL_) return;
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
