#pragma once
// The desktop application's ticket list over one tickets folder, kept
// quickly through a cache file of rows keyed by each ticket.json's stamp: a
// refresh decodes only new and changed tickets, in parallel batches, and
// reads every done.json afresh since the store marks tickets done without
// touching ticket.json.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "KestrelCore/TicketStore/TicketEntry.hpp"
#include "KestrelCore/TicketStore/TicketIndexer.hpp"
#include "KestrelCore/TicketStore/TicketIndexerLight.hpp"
#include "KestrelProtocol/Support/Record.hpp"

namespace Kestrel::TicketIndexer {

// The only cache version read, and the one written.
inline constexpr std::int64_t cacheVersion = 1;
// A cache file beyond this is not read (and gets rewritten).
inline constexpr std::size_t maxCacheBytes = std::size_t{256} << 20;
inline constexpr std::size_t maxDoneBytes = std::size_t{1} << 20;

// One cached ticket: its folder name, the stamp of its ticket.json when the
// row was made, and the row without fix record.
struct Row {
  std::string id;
  Stamp stamp;
  TicketEntry entry;
  KESTREL_CODED(Row)
};

struct Cache {
  std::int64_t version = cacheVersion;
  std::vector<Row> rows;
  KESTREL_CODED(Cache)
};

// A ticket one refresh has to decode.
struct Pending {
  std::string id;
  Stamp stamp;
};

// What done.json says; absent when nothing is at the path. An unreadable or
// damaged file still gives a record, dated by the file's modification time.
std::optional<TicketFixed> readFixed(const std::filesystem::path& path);

// Newest first: the later `createdAt`, then the larger id.
bool newestFirst(const TicketEntry& a, const TicketEntry& b);

// The cache file's bytes for these rows: compact, "/" written as "\/", dates
// as seconds since 2001. Throws EncodingError.
std::string encodeCache(const std::vector<Row>& rows);
// One row as encodeCache writes it among the others; throws EncodingError.
std::string encodeRow(const Row& row);
// The cache file's bytes around rows already written: encodeCache of rows
// is cacheOfRowTexts of their encodeRow texts.
std::string cacheOfRowTexts(const std::vector<std::string_view>& rows);
// The rows of a cache file; absent when the text does not decode or is of
// another version.
std::optional<std::vector<Row>> decodeCache(std::string_view text);
// The text of each row in a cache file that decodeCache reads, in order and
// as it stands there, so that rows kept unchanged are written back without
// being encoded again; absent when the rows cannot be told apart for sure
// (an escaped key at the top level, say).
std::optional<std::vector<std::string_view>> rowTexts(std::string_view text);

class List {
 public:
  using Progress = std::function<void(const std::vector<TicketEntry>&)>;

  // Touches no file. Without a cache path no cache is read or written.
  List(std::filesystem::path root, std::optional<std::filesystem::path> cacheURL)
      : root_(std::move(root)), cacheURL_(std::move(cacheURL)) {}

  const std::filesystem::path& root() const noexcept { return root_; }
  const std::optional<std::filesystem::path>& cacheURL() const noexcept { return cacheURL_; }

  // The cached list with fix records read now; lists no folder.
  std::vector<TicketEntry> cached() const;
  // The up-to-date list. `batch` tickets (at least 1) are decoded between
  // two `progress` calls, which come after every batch but the last.
  std::vector<TicketEntry> refresh(std::int64_t batch, const Progress& progress = {}) const;
  // One ticket's current row with its fix record; absent when its
  // ticket.json has no stamp.
  std::optional<TicketEntry> entry(const std::string& id) const;
  // Replaces the cache file whole; any failure leaves the old one.
  void writeCache(const std::vector<Row>& rows) const;

 private:
  std::optional<std::string> cacheText() const;
  std::optional<std::vector<Row>> cachedRows() const;
  // The list built from rows: each entry with its fix record read now, in
  // list order. With `handOver` the rows' entries are moved, not copied.
  std::vector<TicketEntry> listOf(const std::vector<Row*>& rows, bool handOver) const;
  void writeBytes(const std::string& bytes) const;

  std::filesystem::path root_;
  std::optional<std::filesystem::path> cacheURL_;
};

}  // namespace Kestrel::TicketIndexer
