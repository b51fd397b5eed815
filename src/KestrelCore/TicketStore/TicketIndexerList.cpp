#include "KestrelCore/TicketStore/TicketIndexerList.hpp"

#include <sys/stat.h>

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

namespace kestrel {

KESTREL_DEFINE_RECORD_CODING(TicketIndexer::Row, KESTREL_FIELD(id), KESTREL_FIELD(stamp), KESTREL_FIELD(entry))
KESTREL_DEFINE_RECORD_CODING(TicketIndexer::Cache, KESTREL_FIELD(version), KESTREL_FIELD(rows))

namespace TicketIndexer {
namespace {

std::optional<Date> listFileModified(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return Date::fromSecondsSince1970(static_cast<double>(info.st_mtim.tv_sec) +
                                    static_cast<double>(info.st_mtim.tv_nsec) / 1e9);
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

std::optional<TicketFixed> readFixed(const std::filesystem::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
  TicketFixed fixed;
  try {
    const std::optional<std::string> text = Files::readRegular(path, maxDoneBytes, false);
    const nlohmann::json mark = text ? UntypedJSON::parse(*text) : nlohmann::json();
    if (mark.is_object()) {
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
          // A number out of range, or one written as a huge integer, is
          // clamped; it never reaches a plain conversion.
          fixed.seconds = SaturatingInteger::rounded(seconds->get<double>());
        }
      }
    }
  } catch (const DecodingError&) {
    // A damaged mark still says the ticket is done.
  }
  if (!fixed.at) fixed.at = listFileModified(path);
  return fixed;
}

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
  std::vector<TicketEntry> list;
  list.reserve(rows.size());
  for (const Row& row : rows) {
    TicketEntry entry = row.entry;
    entry.fixed = readFixed(root_ / entry.id / "done.json");
    list.push_back(std::move(entry));
  }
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

  std::vector<Row> kept;
  std::vector<Pending> pending;
  for (const std::string& name : names) {
    const std::optional<Stamp> current = stamp((root_ / name / "ticket.json").string());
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
}  // namespace kestrel
