#include "KestrelCore/TicketStore/TicketStore.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>

#include "KestrelCore/Redactor/Redactor.hpp"
#include "KestrelCore/TicketStore/FrameIndex.hpp"
#include "KestrelProtocol/Internal/RecordCoding.hpp"
#include "KestrelProtocol/Support/HomeDirectory.hpp"
#include "KestrelProtocol/Support/Base64.hpp"
#include "KestrelProtocol/Support/Files.hpp"
#include "KestrelProtocol/Support/KestrelJSON.hpp"
#include "KestrelProtocol/Support/UUID.hpp"
#include "KestrelProtocol/Support/UnicodeText.hpp"
#include "KestrelProtocol/Support/UntypedJSON.hpp"

namespace Kestrel {
namespace {

constexpr std::size_t maxFolderName = 64;
constexpr JSONWriterOptions platformCompact{.pretty = false, .escapeSlashes = true};

// "2025-03-04T05:06:07Z": whole seconds, as done marks carry them.
std::string wholeSecondsISO(Date date) {
  const Date::Civil c = date.civilUTC();
  char text[48];
  std::snprintf(text, sizeof text, "%04lld-%02u-%02uT%02u:%02u:%02uZ", static_cast<long long>(c.year), c.month,
                c.day, c.hour, c.minute, c.second);
  return text;
}

// Entries of root: the lock that orders every change the store makes there,
// and the marks of what a save that died may leave behind.
constexpr const char* storeLockName = ".tickets.lock";
constexpr std::string_view stagingMark = ".staging-";
constexpr std::string_view latestPrefix = ".latest-";
constexpr std::string_view asideMark = ".aside-";

// The ticket folder whose save left `name`: "." + folder + mark + a UUID;
// empty for any other name.
std::string_view namedFolder(std::string_view name, std::string_view mark) {
  const std::optional<std::string_view> folder = Files::markedStem(name, mark);
  return folder && TicketStore::isTicketFolderName(*folder) ? *folder : std::string_view{};
}

// The ticket folder a staging folder or a previous version set aside is
// named after; empty for every other name, and for the staging folders of
// older saves (".staging-" and a UUID), which name none.
std::string_view leftoverFolder(std::string_view name) {
  const std::string_view staged = namedFolder(name, stagingMark);
  return staged.empty() ? namedFolder(name, asideMark) : staged;
}

std::string frameFileName(std::size_t index, const ImageData& image) {
  char number[24];
  std::snprintf(number, sizeof number, "%03zu", index);
  return std::string(number) + "." + std::string(image.fileExtension());
}

// The entries a save makes. A re-save replaces all of them, so a folder is
// wholly one version: a frame, picture or clip the new ticket lacks goes
// too. Anything else (done.json, whatever another program put there) stays.
bool isSavedEntry(std::string_view name) {
  static constexpr std::string_view saved[] = {
      "screenshot.png", "screenshot.jpg", "clean.png",   "clean.jpg",     "crop.png",    "crop.jpg",
      "frames",         "clip.mp4",       "console.log", "network.har",   "timeline.json", "ticket.json",
      "ticket.md"};
  return std::find(std::begin(saved), std::end(saved), name) != std::end(saved);
}

// Whether the entry is of the kind the write that leaves this leftover
// makes: a name of ours on anything else was put there by someone else.
bool isLeftoverEntry(TicketStore::Leftover kind, const struct stat& info) {
  switch (kind) {
    case TicketStore::Leftover::staging:
    case TicketStore::Leftover::aside:
      return S_ISDIR(info.st_mode);
    case TicketStore::Leftover::latestLink:
      return S_ISLNK(info.st_mode);
    case TicketStore::Leftover::temporary:
      return S_ISREG(info.st_mode);
    case TicketStore::Leftover::none:
      break;
  }
  return false;
}

// Last modified more than leftoverSeconds before `now`. A write under way
// moves this time with every byte, where the time of a folder around it
// does not move.
bool isOld(const struct stat& info, double now) {
  const double modified = static_cast<double>(info.st_mtim.tv_sec) + static_cast<double>(info.st_mtim.tv_nsec) / 1e9;
  return now - modified > static_cast<double>(TicketStore::leftoverSeconds);
}

// Whether everything inside `folder`, through its subfolders, is old,
// spending one of `budget` on each entry; false once the budget is spent.
bool isWhollyOld(const Files::Folder& folder, double now, std::size_t& budget) {
  // More names than the budget left cannot all be dated.
  const std::vector<std::string> names = folder.names(budget + 1);
  if (names.size() > budget) return false;
  budget -= names.size();
  for (const std::string& name : names) {
    const std::optional<struct stat> info = folder.entry(name);
    if (!info) continue;  // removed meanwhile
    if (!isOld(*info, now)) return false;
    if (!S_ISDIR(info->st_mode)) continue;
    try {
      if (!isWhollyOld(folder.folder(name), now, budget)) return false;
    } catch (const FileError&) {
      return false;  // what cannot be looked into cannot be dated
    }
  }
  return true;
}

// Removes the frames folder of a leftover: every file in it is a save's
// own. A folder inside is not, and keeps it.
void removeFrames(const Files::Folder& leftover) {
  const Files::Folder frames = leftover.folder("frames");
  for (const std::string& file : frames.names()) {
    const std::optional<struct stat> inside = frames.entry(file);
    if (inside && !S_ISDIR(inside->st_mode)) frames.remove(file);
  }
  leftover.removeFolder("frames");
}

// Whether the entry `name` of root is no longer the folder that was opened:
// a save swapped a new folder in.
bool wasReplaced(const std::filesystem::path& root, const std::string& name, const Files::Folder& opened) {
  struct stat now {};
  struct stat then {};
  if (::fstat(opened.descriptor(), &then) != 0) return false;
  if (::lstat((root / name).c_str(), &now) != 0) return true;
  return now.st_ino != then.st_ino || now.st_dev != then.st_dev;
}

// Runs `read` on the ticket folder `name`. A save that swaps the folder
// right after a reader opened it empties the old one under the reader; the
// read then runs again on the folder that took its place.
template <class Read>
auto readInTicketFolder(const std::filesystem::path& root, const std::string& name, Read&& read) {
  constexpr int attempts = 3;
  for (int attempt = 1;; ++attempt) {
    const Files::Folder folder = Files::Folder::open(root).folder(name);
    try {
      return read(folder);
    } catch (const FileError& error) {
      if (error.code() != ENOENT || attempt == attempts || !wasReplaced(root, name, folder)) throw;
    }
  }
}

void writeImage(const Files::Folder& folder, const std::string& stem, const std::optional<ImageData>& image,
                Files::PendingFlush& pending) {
  if (!image) return;
  // A picture whose base64 does not decode is skipped, not an error.
  if (auto bytes = image->data()) folder.create(stem + "." + std::string(image->fileExtension()), *bytes, pending);
}

}  // namespace

TicketStore::TicketStore(std::filesystem::path root, TicketRenderer renderer, Clock now)
    : root_(std::move(root)), renderer_(std::move(renderer)), now_(std::move(now)) {}

std::filesystem::path TicketStore::defaultRoot() {
  return std::filesystem::path(homeDirectory()) / "QUIBO" / "tickets";
}

std::string TicketStore::folderName(std::string_view id) {
  std::string kept;
  for (char c : id) {
    const bool letterOrDigit = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (letterOrDigit || c == '_' || c == '-') kept.push_back(c);
  }
  return kept;
}

std::string TicketStore::safeID(std::string_view id) {
  std::string name = folderName(id);
  if (name.size() > maxFolderName) name.resize(maxFolderName);
  if (name.empty() || name == "latest") return "invalid";
  return name;
}

bool TicketStore::isTicketFolderName(std::string_view name) { return safeID(name) == name; }

TicketStore::Leftover TicketStore::leftoverKind(std::string_view name) {
  if (name.starts_with(stagingMark) && UUID::isRandomText(name.substr(stagingMark.size()))) return Leftover::staging;
  if (!namedFolder(name, stagingMark).empty()) return Leftover::staging;
  if (name.starts_with(latestPrefix) && UUID::isRandomText(name.substr(latestPrefix.size()))) {
    return Leftover::latestLink;
  }
  if (!namedFolder(name, asideMark).empty()) return Leftover::aside;
  return Files::isTemporaryName(name) ? Leftover::temporary : Leftover::none;
}

std::filesystem::path TicketStore::folder(std::string_view id) const { return root_ / safeID(id); }

bool TicketStore::isPlainFileName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

std::optional<std::filesystem::path> TicketStore::file(std::string_view id, std::string_view name) const {
  if (!isPlainFileName(name)) return std::nullopt;
  return folder(id) / std::string(name);
}

std::vector<std::string> TicketStore::list(std::int64_t limit) const {
  if (limit <= 0) return {};
  const std::shared_ptr<const std::vector<std::string>> names = listing();
  if (!names) return {};
  const std::size_t count = std::min(names->size(), static_cast<std::uint64_t>(limit));
  return std::vector<std::string>(names->begin(), names->begin() + static_cast<std::ptrdiff_t>(count));
}

std::shared_ptr<const std::vector<std::string>> TicketStore::listing() const {
  // The clock is read before the root: whatever changes the root after this
  // moment gets a change time at most a tick earlier.
  const Date before = now_();
  struct stat info {};
  if (::stat(root_.c_str(), &info) != 0) return nullptr;
  const RootStamp stamp{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
                        static_cast<std::int64_t>(info.st_ctim.tv_sec), static_cast<std::int64_t>(info.st_ctim.tv_nsec)};
  {
    std::lock_guard guard(listingLock_);
    if (listing_ && listing_->stamp == stamp) return listing_->names;
  }
  std::optional<std::vector<std::string>> read = TicketIndexer::ticketNames(root_);
  if (!read) return nullptr;
  auto names = std::make_shared<const std::vector<std::string>>(std::move(*read));
  const std::int64_t changed = stamp.changedSeconds * 1'000'000 + stamp.changedNanoseconds / 1000;
  const bool settled = before.microsecondsSince1970 - changed >=
                       std::chrono::duration_cast<std::chrono::microseconds>(listingSettle).count();
  std::lock_guard guard(listingLock_);
  if (settled) {
    listing_ = Listing{stamp, names};
  } else {
    listing_.reset();
  }
  return names;
}

Files::Folder TicketStore::ticketFolder(const Files::Folder& root, std::string_view id) const {
  return root.folder(safeID(id));
}

std::string TicketStore::summary(std::string_view id) const {
  std::string text = readInTicketFolder(
      root_, safeID(id), [](const Files::Folder& folder) { return folder.read("ticket.md", maxFileBytes); });
  if (!UnicodeText::isValidUTF8(text)) throw FileError("read", folder(id) / "ticket.md", "the file is not valid UTF-8");
  return text;
}

bool TicketStore::isDone(std::string_view id) const {
  try {
    return readInTicketFolder(root_, safeID(id), [&](const Files::Folder& folder) {
      if (folder.entry("done.json")) return true;
      // Absent from a folder that a save just swapped out is not absent.
      if (wasReplaced(root_, safeID(id), folder)) throw FileError("read", folder.path() / "done.json", ENOENT);
      return false;
    });
  } catch (const FileError&) {
    return false;
  }
}

std::string TicketStore::readFile(const std::filesystem::path& location) const {
  const std::filesystem::path inside = location.lexically_normal().lexically_relative(root_.lexically_normal());
  std::vector<std::string> parts;
  for (const std::filesystem::path& part : inside) parts.push_back(part.string());
  // A ticket folder and at least a file in it, named as the store names them.
  if (parts.size() < 2 || !isTicketFolderName(parts.front())) {
    throw FileError("read", location, "it is not a file of a ticket folder");
  }
  return readInTicketFolder(root_, parts.front(), [&](const Files::Folder& ticket) {
    if (parts.size() == 2) return ticket.read(parts.back(), maxFileBytes);
    Files::Folder folder = ticket.folder(parts[1]);
    for (std::size_t i = 2; i + 1 < parts.size(); ++i) folder = folder.folder(parts[i]);
    return folder.read(parts.back(), maxFileBytes);
  });
}

std::optional<TicketIndexer::Stamp> TicketStore::ticketStamp(std::string_view id) const {
  try {
    return readInTicketFolder(root_, safeID(id), [](const Files::Folder& folder) {
      const Files::ReadableFile file = folder.openFile("ticket.json", maxTicketBytes);
      return std::make_optional(TicketIndexer::stamp(file.modified(), file.size()));
    });
  } catch (const FileError&) {
    return std::nullopt;
  }
}

std::shared_ptr<const Ticket> TicketStore::cached(const std::string& key, const TicketIndexer::Stamp& stamp,
                                                  const FileIdentity& identity) {
  std::lock_guard guard(recentLock_);
  for (const Recent& entry : recent_) {
    if (entry.id == key && entry.stamp == stamp && entry.identity == identity) return entry.ticket;
  }
  return nullptr;
}

void TicketStore::forget(std::string_view id) {
  const std::string key = safeID(id);
  std::vector<Recent> dropped;  // declared first, so let go after the lock
  std::lock_guard guard(recentLock_);
  moveEntries(key, dropped);
}

void TicketStore::moveEntries(const std::string& key, std::vector<Recent>& into) {
  const auto kept = std::stable_partition(recent_.begin(), recent_.end(),
                                          [&](const Recent& entry) { return entry.id != key; });
  into.insert(into.end(), std::make_move_iterator(kept), std::make_move_iterator(recent_.end()));
  recent_.erase(kept, recent_.end());
}

std::shared_ptr<const Ticket> TicketStore::loadShared(std::string_view id) {
  const std::string key = safeID(id);
  // The stamp is the opened file's, taken before reading: a file replaced
  // in between is kept under the older stamp and read again next time.
  Files::ReadableFile file = readInTicketFolder(
      root_, key, [](const Files::Folder& folder) { return folder.openFile("ticket.json", maxTicketBytes); });
  const std::optional<TicketIndexer::Stamp> stamp = TicketIndexer::stamp(file.modified(), file.size());
  const FileIdentity identity{file.device(), file.inode()};
  if (auto hit = cached(key, *stamp, identity)) return hit;
  auto ticket = std::make_shared<const Ticket>(KestrelJSON::decoder().decode<Ticket>(file.readAll()));
  // Whoever holds the last share of a dropped ticket frees its whole tree;
  // when that is the cache, it happens after the lock.
  std::vector<Recent> dropped;
  std::lock_guard guard(recentLock_);
  moveEntries(key, dropped);
  recent_.insert(recent_.begin(), Recent{key, *stamp, identity, ticket});
  while (recent_.size() > recentLimit) {
    dropped.push_back(std::move(recent_.back()));
    recent_.pop_back();
  }
  return ticket;
}

Ticket TicketStore::load(std::string_view id) { return *loadShared(id); }

std::vector<TicketStore::FrameFile> TicketStore::frameFiles(std::string_view id) const {
  std::vector<FrameFile> frames;
  std::string text;
  try {
    text = readInTicketFolder(root_, safeID(id), [](const Files::Folder& folder) {
      return folder.folder("frames").read("index.json", maxFileBytes);
    });
  } catch (const FileError&) {
    return frames;
  }
  const std::filesystem::path framesFolder = folder(id) / "frames";
  for (FrameIndex::Entry& entry : FrameIndex::decode(text)) {
    frames.push_back(FrameFile{entry.index, entry.t, framesFolder / entry.file});
  }
  return frames;
}

void TicketStore::markDone(std::string_view id, const std::optional<std::string>& summary, Date now) {
  const nlohmann::json mark = {{"done", true}, {"summary", summary.value_or("")}, {"at", wholeSecondsISO(now)}};
  const Files::Folder root = Files::Folder::open(root_);
  const Files::FolderLock shared(root, storeLockName, false);  // no folder swap meanwhile
  shared.require();
  const Files::Folder ticket = ticketFolder(root, id);
  ticket.writeAtomically("done.json", UntypedJSON::write(mark, platformCompact));
  removeTemporaries(ticket);
}

std::filesystem::path TicketStore::save(Ticket captured, bool mcpAvailable) {
  Ticket ticket = Redactor(Redactor::Options{}).redact(std::move(captured));

  std::lock_guard guard(lock_);
  const std::string name = safeID(ticket.id);
  const std::filesystem::path folder = root_ / name;
  Files::createFolders(root_);
  const Files::Folder root = Files::Folder::open(root_);
  // Held to the end: no other save, single-file write or pass changes the
  // tickets folder meanwhile, in this program or another.
  const Files::FolderLock exclusive(root, storeLockName, true);
  exclusive.require();
  // What saves that died left is settled first, this ticket's own with the
  // rest, so a save never finds an earlier version of its ticket set aside.
  tidyRoot(root, root.names(), true);
  if (const std::optional<struct stat> there = root.entry(name); there && !S_ISDIR(there->st_mode)) {
    throw FileError("save", folder, "something other than a folder is there");
  }
  // The new folder is written whole beside the ticket folders, hidden, and
  // only then takes the ticket folder's place.
  const std::string stagingName = Files::markedName(name, stagingMark);
  const std::string asideName = Files::markedName(name, asideMark);
  const Files::Folder staging = root.createFolder(stagingName);
  std::string previous;
  try {
    stage(staging, ticket, folder, mcpAvailable);
    step("staged");
    previous = swapIn(root, staging, {stagingName, asideName}, name);
  } catch (...) {
    // The ticket folder as it was, without this save's files.
    settleTicket(root, name, {stagingName, asideName});
    throw;
  }
  // The new version is in place and the save has succeeded: what follows
  // tidies, and what it leaves undone a later save or pass finishes.
  try {
    step("swapped");
    root.sync();
  } catch (const std::exception&) {
  }
  if (!previous.empty()) settleTicket(root, name, {previous});

  forget(ticket.id);
  moveLatest(folder);
  return folder;
}

void TicketStore::onSaveStep(std::function<void(std::string_view)> hook) { saveStep_ = std::move(hook); }

void TicketStore::step(std::string_view name) const {
  if (saveStep_) saveStep_(name);
}

void TicketStore::stage(const Files::Folder& staging, Ticket& ticket, const std::filesystem::path& folder,
                        bool mcpAvailable) const {
  Files::PendingFlush pending;
  const Attachments& attachments = ticket.attachments;  // emptied below, once written
  writeImage(staging, "screenshot", attachments.screenshot, pending);
  writeImage(staging, "clean", attachments.clean, pending);
  writeImage(staging, "crop", attachments.crop, pending);

  if (!attachments.frames.empty()) {
    const Files::Folder frames = staging.createFolder("frames");
    std::vector<FrameIndex::Entry> index;
    for (std::size_t i = 0; i < attachments.frames.size(); ++i) {
      const Frame& frame = attachments.frames[i];
      std::string name = frameFileName(i, frame.image);
      if (auto bytes = frame.image.data()) frames.create(name, *bytes, pending);
      index.push_back(FrameIndex::Entry{static_cast<std::int64_t>(i), frame.t, std::move(name)});
    }
    frames.create("index.json", FrameIndex::encode(index), pending);
    pending.add(Files::Descriptor(::dup(frames.descriptor())), frames.path());
  }

  if (attachments.clip) {
    if (auto bytes = Base64::decodeStrict(attachments.clip->base64)) staging.create("clip.mp4", *bytes, pending);
  }

  staging.create("console.log", renderer_.consoleLog(ticket), pending);
  staging.create("network.har", renderer_.har(ticket), pending);
  staging.create("timeline.json", KestrelJSON::encoder(true).encode(renderer_.mergedTimeline(ticket)), pending);

  // The stored ticket: its pictures live in the files above, and it knows its
  // folder. The side files above read neither, so the ticket becomes it.
  Ticket& stored = ticket;
  stored.attachments = Attachments{};
  if (!stored.enrichment) stored.enrichment = Enrichment{};
  stored.enrichment->folder = folder.string();
  staging.create("ticket.json", KestrelJSON::encoder(true).encode(stored), pending);
  staging.create("ticket.md", renderer_.summary(stored, folder.string(), mcpAvailable), pending);
  // Flushed before the folder takes its name, so a power cut cannot leave
  // a ticket folder of empty files.
  pending.flush();
}

std::string TicketStore::swapIn(const Files::Folder& root, const Files::Folder& staging,
                                const std::pair<std::string, std::string>& names, const std::string& name) const {
  const auto& [stagingName, asideName] = names;
  const std::optional<struct stat> current = root.entry(name);
  if (current) {
    // Files go in as second links before the swap, so readers never miss
    // them. What cannot be linked (a folder, or any entry where the file
    // system makes no links) moves across once the new version is in place.
    const Files::Folder previous = root.folder(name);
    const double now = nowSeconds();
    for (const std::string& entry : previous.names()) {
      if (isSavedEntry(entry)) continue;
      // An old temporary is a write that died. A younger one may be another
      // program's write under way: in the new folder under the same name,
      // the bytes it writes and the rename that ends it land there.
      if (leftoverKind(entry) == Leftover::temporary) {
        const std::optional<struct stat> info = previous.entry(entry);
        if (info && S_ISREG(info->st_mode) && isOld(*info, now)) continue;
      }
      previous.linkInto(entry, staging);
    }
  }
  staging.sync();  // the staged files are flushed; now their names and the links
  step("linked");

  if (!current) {
    root.renameNew(stagingName, name);
    return {};
  }
  if (root.exchange(stagingName, name)) return stagingName;
  // A file system that cannot swap: the previous version steps aside first,
  // so the name is briefly missing but never holds a mix. Named after its
  // ticket folder, so that whoever comes after a save that dies right then
  // puts it back.
  root.renameNew(name, asideName);
  step("set aside");
  root.renameNew(stagingName, name);
  return asideName;
}

bool TicketStore::isOldLeftover(const Files::Folder& root, const std::string& name, Leftover kind) const {
  const double now = nowSeconds();
  const std::optional<struct stat> info = root.entry(name);
  if (!info || !isLeftoverEntry(kind, *info) || !isOld(*info, now)) return false;
  if (kind != Leftover::staging) return true;
  std::size_t budget = leftoverWalkLimit;
  try {
    return isWhollyOld(root.folder(name), now, budget);
  } catch (const FileError&) {
    return false;
  }
}

void TicketStore::tidyRoot(const Files::Folder& root, const std::vector<std::string>& names, bool locked) const noexcept {
  try {
    // The lock, when the caller does not hold it already: taken only where
    // something was found to change and for that change alone, so a save in
    // another program waits no longer than that, and a root with nothing to
    // tidy is left as it was, without even a lock file made. What was found
    // unlocked is looked at again under it.
    const auto lock = [&](std::optional<Files::FolderLock>& held) {
      if (!locked) held.emplace(root, storeLockName, true);
      return locked || held->held();
    };
    std::map<std::string, std::vector<std::string>, std::less<>> byFolder;
    std::vector<std::pair<std::string, Leftover>> others;
    for (const std::string& name : names) {
      const Leftover kind = leftoverKind(name);
      if (kind == Leftover::none) continue;
      const std::string_view folder = leftoverFolder(name);
      if (folder.empty()) {
        others.emplace_back(name, kind);
      } else {
        byFolder[std::string(folder)].push_back(name);
      }
    }
    // Under the lock a staging folder or version set aside that names its
    // ticket is never a save under way: every save holds the lock to its
    // end. So they are settled at once, whatever their age; those a save
    // still running when the names were read has since removed are gone.
    for (auto& [folder, leftovers] : byFolder) {
      std::optional<Files::FolderLock> held;
      if (!lock(held)) return;
      if (!locked) std::erase_if(leftovers, [&](const std::string& name) { return !root.entry(name); });
      if (!leftovers.empty()) settleTicket(root, folder, leftovers);
    }
    // Older saves' staging folders, `latest` links and temporary files may
    // be writes under way in programs that take no lock for them: they go
    // once old.
    for (const auto& [name, kind] : others) {
      if (!isOldLeftover(root, name, kind)) continue;
      std::optional<Files::FolderLock> held;
      if (!lock(held)) return;
      if (!locked && !isOldLeftover(root, name, kind)) continue;
      if (kind == Leftover::staging) {
        settleOlderStaging(root, name);
      } else {
        root.remove(name);  // a link goes, not what it names
      }
    }
  } catch (const std::exception&) {
    // Tidying up is never worth failing for.
  }
}

void TicketStore::settleTicket(const Files::Folder& root, const std::string& name,
                               const std::vector<std::string>& leftovers) const noexcept {
  try {
    if (!root.entry(name)) putBack(root, name, leftovers);
    std::optional<Files::Folder> folder;
    if (const std::optional<struct stat> info = root.entry(name)) {
      if (!S_ISDIR(info->st_mode)) return;  // someone else's entry: all stays as it is
      folder.emplace(root.folder(name));
    }
    for (const std::string& leftover : leftovers) settle(root, leftover, folder ? &*folder : nullptr);
  } catch (const std::exception&) {
    // What stays is left for a later pass or save.
  }
}

void TicketStore::putBack(const Files::Folder& root, const std::string& name,
                          const std::vector<std::string>& leftovers) const {
  // A version is a folder set aside that holds its ticket.json. The newest
  // goes back, by when that was written: older saves could leave more than
  // one, each dying after its first rename.
  const std::string* newest = nullptr;
  timespec newestTime{};
  for (const std::string& leftover : leftovers) {
    if (leftoverKind(leftover) != Leftover::aside) continue;
    std::optional<struct stat> ticket;
    try {
      ticket = root.folder(leftover).entry("ticket.json");
    } catch (const FileError&) {
      continue;  // gone, or no folder
    }
    if (!ticket || !S_ISREG(ticket->st_mode)) continue;
    const timespec written = ticket->st_mtim;
    if (newest == nullptr || written.tv_sec > newestTime.tv_sec ||
        (written.tv_sec == newestTime.tv_sec && written.tv_nsec > newestTime.tv_nsec)) {
      newest = &leftover;
      newestTime = written;
    }
  }
  if (newest != nullptr) root.renameNew(*newest, name);
}

void TicketStore::settle(const Files::Folder& root, const std::string& name, const Files::Folder* ticket) const noexcept {
  try {
    const Files::Folder leftover = root.folder(name);
    const double now = nowSeconds();
    for (const std::string& entry : leftover.names()) {
      const std::optional<struct stat> info = leftover.entry(entry);
      if (!info) continue;
      if (isSavedEntry(entry) && !S_ISDIR(info->st_mode)) {
        leftover.remove(entry);
        continue;
      }
      if (entry == "frames" && S_ISDIR(info->st_mode)) {
        removeFrames(leftover);
        continue;
      }
      if (leftoverKind(entry) == Leftover::temporary && S_ISREG(info->st_mode) && isOld(*info, now)) {
        leftover.remove(entry);  // a write that died
        continue;
      }
      if (ticket == nullptr) continue;
      const std::optional<struct stat> there = ticket->entry(entry);
      if (!there) {
        if (leftover.moveInto(entry, *ticket)) step("carried " + entry);
      } else if (there->st_dev == info->st_dev && there->st_ino == info->st_ino) {
        leftover.remove(entry);  // a second name of what the ticket folder holds
      }
      // Anything else of that name there is another entry: this one stays.
    }
    root.removeFolder(name);
  } catch (const std::exception&) {
    // What stays is left for a later pass or save.
  }
}

void TicketStore::settleOlderStaging(const Files::Folder& root, const std::string& name) const noexcept {
  // Older saves named their staging folders after no ticket: the stored
  // ticket in it tells which, read as a load reads one.
  std::optional<Files::Folder> ticket;
  try {
    const std::string stored = root.folder(name).read("ticket.json", maxTicketBytes);
    const std::string folder = safeID(KestrelJSON::decoder().decode<Ticket>(stored).id);
    const std::optional<struct stat> info = root.entry(folder);
    if (info && S_ISDIR(info->st_mode)) ticket.emplace(root.folder(folder));
  } catch (const std::exception&) {
    // No ticket folder to give back to: the user's entries stay where they are.
  }
  settle(root, name, ticket ? &*ticket : nullptr);
}

std::vector<std::string> TicketStore::oldTemporaries(const Files::Folder& ticket) const {
  std::vector<std::string> found;
  const double now = nowSeconds();
  for (const std::string& entry : ticket.names()) {
    if (leftoverKind(entry) != Leftover::temporary) continue;
    const std::optional<struct stat> info = ticket.entry(entry);
    if (info && isLeftoverEntry(Leftover::temporary, *info) && isOld(*info, now)) found.push_back(entry);
  }
  return found;
}

void TicketStore::removeTemporaries(const Files::Folder& ticket) const noexcept {
  try {
    for (const std::string& entry : oldTemporaries(ticket)) ticket.remove(entry);
  } catch (const std::exception&) {
  }
}

void TicketStore::removeLeftovers(const std::function<bool()>& carryOn) const noexcept {
  try {
    const Files::Folder root = Files::Folder::open(root_);
    const std::vector<std::string> names = root.names();
    tidyRoot(root, names, false);
    for (const std::string& name : names) {
      if (!isTicketFolderName(name)) continue;
      if (carryOn && !carryOn()) return;
      // Looked at unlocked first: most folders hold nothing to remove, and
      // the lock is taken, and the lock file made, only for one that does.
      try {
        if (oldTemporaries(root.folder(name)).empty()) continue;
      } catch (const FileError&) {
        continue;  // a stray file or link is no ticket folder
      }
      const Files::FolderLock shared(root, storeLockName, false);
      if (!shared.held()) return;  // nothing changes unlocked
      try {
        removeTemporaries(root.folder(name));  // looked at again, under the lock
      } catch (const FileError&) {
      }
    }
  } catch (const std::exception&) {
  }
}

void TicketStore::moveLatest(const std::filesystem::path& folder) const {
  // A link made aside and renamed over `latest` switches it in one step.
  const std::filesystem::path temporary = root_ / (std::string(latestPrefix) + UUID::random());
  if (::symlink(folder.c_str(), temporary.c_str()) != 0) return;
  if (::rename(temporary.c_str(), (root_ / "latest").c_str()) != 0) ::unlink(temporary.c_str());
}

void TicketStore::recordDelivery(std::string_view id, std::string_view agent) {
  std::lock_guard guard(lock_);
  try {
    const Files::Folder root = Files::Folder::open(root_);
    // Read and written with no folder swap between, so another program's
    // save is not overwritten with the ticket it replaced.
    const Files::FolderLock shared(root, storeLockName, false);
    if (!shared.held()) return;  // nothing is written unlocked
    Ticket ticket = load(id);  // a copy: the cached ticket stays as read
    if (ticket.enrichment && ticket.enrichment->deliveredTo == agent) return;
    if (!ticket.enrichment) ticket.enrichment = Enrichment{};
    ticket.enrichment->deliveredTo = std::string(agent);
    const std::string encoded = KestrelJSON::encoder(true).encode(ticket);
    try {
      const Files::Folder folder = ticketFolder(root, id);
      folder.writeAtomically("ticket.json", encoded);
      removeTemporaries(folder);
    } catch (const std::exception&) {
      // Reported nowhere: ticket.json stays as it was.
    }
  } catch (const std::exception&) {
    return;  // nothing to record on
  }
  forget(id);
}

void TicketStore::recordFixDuration(std::string_view id, double seconds) {
  if (!std::isfinite(seconds)) return;
  try {
    const Files::Folder root = Files::Folder::open(root_);
    const Files::FolderLock shared(root, storeLockName, false);
    if (!shared.held()) return;  // nothing is written unlocked
    const Files::Folder ticket = ticketFolder(root, id);
    nlohmann::json mark = UntypedJSON::parse(ticket.read("done.json", maxDoneBytes));
    if (!mark.is_object() || mark.contains("seconds")) return;
    // Nearest whole second, halves away from zero, at least 1.
    const double rounded = std::max(1.0, std::round(seconds));
    const std::int64_t whole =
        rounded >= 9.2e18 ? std::numeric_limits<std::int64_t>::max() : static_cast<std::int64_t>(rounded);
    mark["seconds"] = whole;
    ticket.writeAtomically("done.json", UntypedJSON::write(mark, platformCompact));
    removeTemporaries(ticket);
  } catch (const std::exception&) {
    // Reported nowhere: done.json stays as it was.
  }
}

}  // namespace Kestrel
