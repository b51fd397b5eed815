#pragma once
// The tickets folder as an object: one folder per ticket under the root, named
// by the folder-name rule, and the `latest` link. Shared by reference among
// threads: saves and delivery records run one at a time under `lock_`; loads
// go through a cache of the four most recently decoded tickets. A decoded
// ticket is never changed again: the cache and every reader share it, so a
// hit copies nothing, however large its UI trees.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "KestrelCore/TicketStore/TicketIndexer.hpp"
#include "KestrelCore/TicketStore/TicketRenderer.hpp"
#include "KestrelProtocol/Model/Ticket.hpp"

namespace Kestrel {

class TicketStore final {
 public:
  struct FrameFile {
    std::int64_t index = 0;
    std::int64_t t = 0;
    std::filesystem::path location;
  };

  static constexpr std::size_t recentLimit = 4;

  TicketStore(std::filesystem::path root, TicketRenderer renderer);
  TicketStore(const TicketStore&) = delete;
  TicketStore& operator=(const TicketStore&) = delete;

  // "QUIBO/tickets" in the user's home folder.
  static std::filesystem::path defaultRoot();
  const std::filesystem::path& root() const noexcept { return root_; }
  const TicketRenderer& renderer() const noexcept { return renderer_; }

  // The id's ASCII letters, digits, "_" and "-", in order.
  static std::string folderName(std::string_view id);
  // folderName cut to 64, with "invalid" for an empty result or "latest", so
  // no id names a folder outside the root.
  static std::string safeID(std::string_view id);
  std::filesystem::path folder(std::string_view id) const;
  // A file inside the ticket's folder; absent unless `name` is a plain file
  // name (not empty, ".", "..", and without "/" or NUL).
  std::optional<std::filesystem::path> file(std::string_view id, std::string_view name) const;
  static bool isPlainFileName(std::string_view name);

  // Entry names of the root, newest id first, without "latest" and hidden
  // names; empty when the root cannot be read.
  std::vector<std::string> list(std::int64_t limit) const;
  // ticket.md; throws FileError when it cannot be read or is not UTF-8.
  std::string summary(std::string_view id) const;
  bool isDone(std::string_view id) const;
  // The ticket of ticket.json, shared read-only with the recent cache and
  // with other readers; it stays valid after the cache lets it go. Throws
  // FileError or DecodingError.
  std::shared_ptr<const Ticket> loadShared(std::string_view id);
  // A copy of loadShared's ticket, for a caller that changes it.
  Ticket load(std::string_view id);
  // The frames index; entries that are malformed or name anything but a
  // plain file are skipped. Never fails.
  std::vector<FrameFile> frameFiles(std::string_view id) const;

  // Writes done.json; throws FileError (the ticket folder is not created).
  void markDone(std::string_view id, const std::optional<std::string>& summary, Date now = Date::now());
  // Redacts and writes the ticket's folder and moves `latest` to it. Throws
  // the first FileError or EncodingError met; a file already in place is
  // only ever replaced whole.
  std::filesystem::path save(Ticket ticket, bool mcpAvailable);
  // Records the agent a ticket went to; reports nothing.
  void recordDelivery(std::string_view id, std::string_view agent);
  // Adds the fix's duration to an existing done mark, once; reports nothing.
  void recordFixDuration(std::string_view id, double seconds);

 private:
  struct Recent {
    std::string id;  // folder name
    TicketIndexer::Stamp stamp;
    std::shared_ptr<const Ticket> ticket;
  };

  std::shared_ptr<const Ticket> cached(const std::string& key, const TicketIndexer::Stamp& stamp);
  void forget(std::string_view id);
  // Moves the entries of a folder name out of the cache, keeping the order of
  // the others; the caller holds recentLock_.
  void moveEntries(const std::string& key, std::vector<Recent>& into);
  void moveLatest(const std::filesystem::path& folder) const;

  std::filesystem::path root_;
  TicketRenderer renderer_;
  std::mutex lock_;        // taken before recentLock_, never after
  std::mutex recentLock_;  // guards recent_ only
  std::vector<Recent> recent_;  // most recently decoded first
};

}  // namespace Kestrel
