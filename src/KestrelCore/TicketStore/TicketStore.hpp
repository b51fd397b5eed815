#pragma once
// The tickets folder as an object: one folder per ticket under the root, named
// by the folder-name rule, and the `latest` link. Shared by reference among
// threads: saves and delivery records run one at a time under `lock_`; loads
// go through a cache of the four most recently decoded tickets. A decoded
// ticket is never changed again: the cache and every reader share it, so a
// hit copies nothing, however large its UI trees.
//
// Other programs write the same folder (the desktop host saves while this
// program reads and marks tickets done), and a program can die at any
// instant. So a save writes a whole new folder aside and swaps it in at once:
// a reader, or whoever comes after a crash, sees the old ticket or the new
// one, never a mix. Where the file system cannot swap two folders, the old
// one steps aside, named after its ticket, for the instant between two
// renames; where it makes no hard links, the user's files move across after
// the swap instead of before it. Either way, a save or pass that comes after
// a crash settles what it left: a ticket folder missing puts its newest
// version back, and every entry of the user's left in a hidden folder moves
// back into the ticket folder. Ticket folders are entered and their files
// read without following links, never blocking, and up to a bound.
//
// Every change in the tickets folder, in every program, holds the store's
// lock (".tickets.lock" in the root): a save from start to end exclusively,
// single-file writes shared. Whatever cannot take it changes nothing.
//
// The store deletes only what its own writes left behind, known by the exact
// names they give it (leftoverKind) and the kind of entry they make; every
// other entry of the root or a ticket folder is the user's and stays.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "KestrelCore/TicketStore/TicketIndexer.hpp"
#include "KestrelCore/TicketStore/TicketRenderer.hpp"
#include "KestrelProtocol/Model/Ticket.hpp"
#include "KestrelProtocol/Support/Files.hpp"

namespace Kestrel {

class TicketStore final {
 public:
  struct FrameFile {
    std::int64_t index = 0;
    std::int64_t t = 0;
    std::filesystem::path location;
  };

  static constexpr std::size_t recentLimit = 4;
  // Read bounds. ticket.json holds whole UI trees, hence its room; ticket.md,
  // the frame index, timeline.json and the pictures get less; done.json is
  // a few keys.
  static constexpr std::size_t maxTicketBytes = std::size_t{256} << 20;
  static constexpr std::size_t maxFileBytes = std::size_t{64} << 20;
  static constexpr std::size_t maxDoneBytes = std::size_t{1} << 20;
  // Leftovers of writes that died that name no ticket (older saves' staging
  // folders, temporary files and links) are removed once this old: a
  // younger one may belong to a write still running in another program that
  // takes no lock for it. Such a staging folder is old only when it and
  // everything in it are. A save never drops a temporary younger than this
  // from the ticket's folder: it goes into the new folder with the user's
  // files.
  static constexpr std::int64_t leftoverSeconds = 60;
  // An older save's staging folder is dated by visiting at most this many
  // entries, through its subfolders; one with more is never taken for old.
  // A save's own holds its files, its frames (600 at most from a phone) and
  // what it carried.
  static constexpr std::size_t leftoverWalkLimit = 4096;
  // The root's listing is kept only once the root's change time is this far
  // behind the clock. A change within the same tick of the file system's
  // clock leaves that time as it was, so a younger listing could hide it;
  // the window covers timestamps kept to 2 s and a clock that lags a tick.
  static constexpr std::chrono::milliseconds listingSettle{3000};

  using Clock = std::function<Date()>;

  // Touches no file. `now` is the wall clock against which the root's change
  // time is judged.
  TicketStore(std::filesystem::path root, TicketRenderer renderer, Clock now = &Date::now);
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
  // Whether some id has this folder name: safeID leaves it as it is. Never
  // "latest", a hidden name or a path.
  static bool isTicketFolderName(std::string_view name);

  // What a write of the store that died can leave, by the exact names they
  // give: a save's staging folder ("." + its ticket folder's name +
  // ".staging-" and a UUID, or ".staging-" and a UUID from older saves),
  // `latest` link (".latest-" and a UUID) or previous version set aside
  // ("." + its ticket folder's name + ".aside-" and a UUID, where a file
  // system cannot swap two folders), or an atomic write's temporary file.
  // The UUID is in UUID::random's form. Any other name is none of these.
  enum class Leftover { none, staging, latestLink, aside, temporary };
  static Leftover leftoverKind(std::string_view name);
  std::filesystem::path folder(std::string_view id) const;
  // A file inside the ticket's folder; absent unless `name` is a plain file
  // name (not empty, ".", "..", and without "/" or NUL).
  std::optional<std::filesystem::path> file(std::string_view id, std::string_view name) const;
  static bool isPlainFileName(std::string_view name);

  // Entry names of the root, newest id first, without "latest" and hidden
  // names; empty when the root cannot be read. The root's listing is reused
  // while the root's identity and change time stay the same.
  std::vector<std::string> list(std::int64_t limit) const;
  // ticket.md; throws FileError when it cannot be read or is not UTF-8.
  std::string summary(std::string_view id) const;
  bool isDone(std::string_view id) const;
  // A file inside the root, such as one of file() or frameFiles(), read
  // without following a link anywhere below the root, up to maxFileBytes;
  // throws FileError.
  std::string readFile(const std::filesystem::path& location) const;
  // The stamp of the ticket's ticket.json, reached as load reaches it.
  std::optional<TicketIndexer::Stamp> ticketStamp(std::string_view id) const;
  // The ticket of ticket.json, shared read-only with the recent cache and
  // with other readers; it stays valid after the cache lets it go. Throws
  // FileError or DecodingError.
  std::shared_ptr<const Ticket> loadShared(std::string_view id);
  // A copy of loadShared's ticket, for a caller that changes it.
  Ticket load(std::string_view id);
  // The frames index; entries that are malformed or name anything but a
  // plain file are skipped. Never fails.
  std::vector<FrameFile> frameFiles(std::string_view id) const;

  // Writes done.json; throws FileError (the ticket folder is not created, and
  // nothing is written without the store's lock).
  void markDone(std::string_view id, const std::optional<std::string>& summary, Date now = Date::now());
  // Redacts and writes the ticket's folder and moves `latest` to it. Throws
  // the first FileError or EncodingError met (the store's lock not had
  // among them), and then leaves the folder as it was; once the new version
  // is in place it has succeeded. Entries of the folder that a save does not
  // make (done.json, the user's files and folders, a temporary younger than
  // leftoverSeconds) stay. One the save cannot carry over (a name taken
  // meanwhile) stays in the hidden folder of the previous version, which is
  // then kept.
  std::filesystem::path save(Ticket ticket, bool mcpAvailable);
  // For tests: called after each step of a save, with its name ("staged",
  // "linked", "set aside", "swapped", "carried " and an entry). A throw
  // stops the save there, as a failure of that step would.
  void onSaveStep(std::function<void(std::string_view)> hook);
  // Records the agent a ticket went to; reports nothing.
  void recordDelivery(std::string_view id, std::string_view agent);
  // Adds the fix's duration to an existing done mark, once; reports nothing.
  void recordFixDuration(std::string_view id, double seconds);

  // Settles what saves that died left in the root, at once (a ticket folder
  // missing takes its newest version set aside back; the user's entries in
  // a hidden folder go back into their ticket folder), and removes the
  // other leftovers of writes that died once leftoverSeconds old: in the
  // root, then the temporaries in each ticket folder (a folder whose name no
  // id has is not one). It opens every ticket folder, so a host runs it away
  // from its requests; `carryOn` is asked before each ticket folder, and a
  // false answer ends the pass there. It takes the store's lock only where
  // it finds something to change, and looks again under it, so a pass with
  // nothing to do leaves the root as it was (no lock file made) and costs a
  // reader's listing nothing. Without the lock it changes nothing. Never
  // fails.
  void removeLeftovers(const std::function<bool()>& carryOn = {}) const noexcept;

 private:
  // Every save and delivery record puts a new ticket.json in place, so a
  // file of another identity is another ticket even when a coarse clock
  // gave it the same stamp.
  struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
  };
  // What identifies the root's listing: the root itself and its change time,
  // which every entry added, removed or renamed moves and no program can set.
  struct RootStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t changedSeconds = 0;
    std::int64_t changedNanoseconds = 0;
    bool operator==(const RootStamp&) const = default;
  };
  struct Listing {
    RootStamp stamp;
    std::shared_ptr<const std::vector<std::string>> names;  // newest first
  };
  struct Recent {
    std::string id;  // folder name
    TicketIndexer::Stamp stamp;
    FileIdentity identity;
    std::shared_ptr<const Ticket> ticket;
  };

  std::shared_ptr<const Ticket> cached(const std::string& key, const TicketIndexer::Stamp& stamp,
                                       const FileIdentity& identity);
  void forget(std::string_view id);
  // Moves the entries of a folder name out of the cache, keeping the order of
  // the others; the caller holds recentLock_.
  void moveEntries(const std::string& key, std::vector<Recent>& into);
  void moveLatest(const std::filesystem::path& folder) const;
  // The ticket's folder inside the root, itself not a link; throws FileError.
  Files::Folder ticketFolder(const Files::Folder& root, std::string_view id) const;
  // Writes the staged folder's files; the caller removes it on failure.
  void stage(const Files::Folder& staging, Ticket& ticket, const std::filesystem::path& folder, bool mcpAvailable) const;
  // Puts the staged folder in place of the ticket folder `name`, carrying
  // over what the save does not make, and returns the name the previous
  // version now has (empty when there was none). `names` are the staging
  // folder's and the one the previous version takes where folders cannot
  // swap. Throws FileError before the new version is in place, never after.
  std::string swapIn(const Files::Folder& root, const Files::Folder& staging,
                     const std::pair<std::string, std::string>& names, const std::string& name) const;
  void step(std::string_view name) const;
  // The root's leftovers among its entry names: only those entries are
  // looked at. `locked`: the caller holds the store's lock exclusively;
  // otherwise it is taken for each change found, which is looked at again
  // under it, and nothing changes without it.
  void tidyRoot(const Files::Folder& root, const std::vector<std::string>& names, bool locked) const noexcept;
  // Whether the root's entry `name`, named as a leftover of `kind` that
  // names no ticket, is one a write that died left: the kind of entry that
  // write makes, and old, with all inside it for a staging folder.
  bool isOldLeftover(const Files::Folder& root, const std::string& name, Leftover kind) const;
  // After saves of the ticket folder `name` died, leaving `leftovers` (its
  // staging folders and versions set aside): the newest version set aside
  // takes the folder's place when it is missing, then each leftover is
  // settled into it. The caller holds the store's lock exclusively.
  void settleTicket(const Files::Folder& root, const std::string& name,
                    const std::vector<std::string>& leftovers) const noexcept;
  // Throws FileError.
  void putBack(const Files::Folder& root, const std::string& name, const std::vector<std::string>& leftovers) const;
  // Empties the leftover folder `name` into `ticket` (none when there is no
  // ticket folder to give back to) and removes it: a save's own entries go,
  // as do a second name of an entry the ticket folder holds and a temporary
  // of a write that died. Every other entry is the user's: it moves into
  // the ticket folder where its name is free there, and otherwise stays,
  // and the leftover with it. Nothing is deleted that is not known to be in
  // the ticket folder.
  void settle(const Files::Folder& root, const std::string& name, const Files::Folder* ticket) const noexcept;
  // An older save's staging folder, named after no ticket, once old.
  void settleOlderStaging(const Files::Folder& root, const std::string& name) const noexcept;
  // Temporary files of single-file writes that died, in one ticket folder.
  void removeTemporaries(const Files::Folder& ticket) const noexcept;
  // The names of those temporaries; throws FileError.
  std::vector<std::string> oldTemporaries(const Files::Folder& ticket) const;
  // The clock's time in seconds, against which leftovers are dated.
  double nowSeconds() const { return now_().secondsSince1970(); }
  std::shared_ptr<const std::vector<std::string>> listing() const;

  std::filesystem::path root_;
  TicketRenderer renderer_;
  Clock now_;
  mutable std::mutex listingLock_;  // guards listing_ only
  mutable std::optional<Listing> listing_;
  std::mutex lock_;        // taken before recentLock_, never after
  std::mutex recentLock_;  // guards recent_ only
  std::vector<Recent> recent_;  // most recently decoded first
  std::function<void(std::string_view)> saveStep_;
};

}  // namespace Kestrel
