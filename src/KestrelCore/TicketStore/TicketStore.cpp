#include "KestrelCore/TicketStore/TicketStore.hpp"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <nlohmann/json.hpp>

#include "KestrelCore/Redactor/Redactor.hpp"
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
constexpr JSONWriterOptions platformPretty{.pretty = true, .escapeSlashes = true};

// "2025-03-04T05:06:07Z": whole seconds, as done marks carry them.
std::string wholeSecondsISO(Date date) {
  const Date::Civil c = date.civilUTC();
  char text[48];
  std::snprintf(text, sizeof text, "%04lld-%02u-%02uT%02u:%02u:%02uZ", static_cast<long long>(c.year), c.month,
                c.day, c.hour, c.minute, c.second);
  return text;
}

void writeImage(const std::filesystem::path& folder, const std::string& stem, const std::optional<ImageData>& image) {
  if (!image) return;
  // A picture whose base64 does not decode is skipped, not an error.
  if (auto bytes = image->data()) {
    Files::writeAtomically(folder / (stem + "." + std::string(image->fileExtension())), *bytes);
  }
}

std::string frameFileName(std::size_t index, const ImageData& image) {
  char number[24];
  std::snprintf(number, sizeof number, "%03zu", index);
  return std::string(number) + "." + std::string(image.fileExtension());
}

// One entry of frames/index.json. Every member is read leniently: an entry
// that lacks one, or holds one of another type, is skipped, not the index.
// Only ever written and read, so it has coding alone.
struct FrameIndexEntry {
  std::optional<std::int64_t> index;
  std::optional<std::int64_t> t;
  std::optional<std::string> file;

  KESTREL_CODED(FrameIndexEntry)
};

}  // namespace

KESTREL_DEFINE_RECORD_CODING(FrameIndexEntry, KESTREL_FIELD(index).lenient(), KESTREL_FIELD(t).lenient(),
                      KESTREL_FIELD(file).lenient())

TicketStore::TicketStore(std::filesystem::path root, TicketRenderer renderer)
    : root_(std::move(root)), renderer_(std::move(renderer)) {}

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
  std::vector<std::string> names;
  if (limit <= 0) return names;
  std::error_code error;
  for (std::filesystem::directory_iterator it(root_, error), end; !error && it != end; it.increment(error)) {
    std::string name = it->path().filename().string();
    if (name == "latest" || name.starts_with('.')) continue;
    names.push_back(std::move(name));
  }
  // Byte order of UTF-8 is code point order; ticket ids sort newest last.
  std::sort(names.begin(), names.end(), std::greater<>());
  if (names.size() > static_cast<std::uint64_t>(limit)) names.resize(static_cast<std::size_t>(limit));
  return names;
}

std::string TicketStore::summary(std::string_view id) const {
  const std::filesystem::path path = folder(id) / "ticket.md";
  std::string text = Files::read(path);
  if (!UnicodeText::isValidUTF8(text)) throw FileError("read", path, "the file is not valid UTF-8");
  return text;
}

bool TicketStore::isDone(std::string_view id) const {
  std::error_code error;
  return std::filesystem::symlink_status(folder(id) / "done.json", error).type() !=
         std::filesystem::file_type::not_found && !error;
}

std::shared_ptr<const Ticket> TicketStore::cached(const std::string& key, const TicketIndexer::Stamp& stamp) {
  std::lock_guard guard(recentLock_);
  for (const Recent& entry : recent_) {
    if (entry.id == key && entry.stamp == stamp) return entry.ticket;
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
  const std::filesystem::path path = root_ / key / "ticket.json";
  // The stamp is taken before reading: a file that changes in between is
  // kept under the older stamp and read again next time.
  const std::optional<TicketIndexer::Stamp> stamp = TicketIndexer::stamp(path.string());
  if (stamp) {
    if (auto hit = cached(key, *stamp)) return hit;
  }
  auto ticket = std::make_shared<const Ticket>(KestrelJSON::decoder().decode<Ticket>(Files::read(path)));
  if (!stamp) return ticket;
  // Whoever holds the last share of a dropped ticket frees its whole tree;
  // when that is the cache, it happens after the lock.
  std::vector<Recent> dropped;
  std::lock_guard guard(recentLock_);
  moveEntries(key, dropped);
  recent_.insert(recent_.begin(), Recent{key, *stamp, ticket});
  while (recent_.size() > recentLimit) {
    dropped.push_back(std::move(recent_.back()));
    recent_.pop_back();
  }
  return ticket;
}

Ticket TicketStore::load(std::string_view id) { return *loadShared(id); }

std::vector<TicketStore::FrameFile> TicketStore::frameFiles(std::string_view id) const {
  std::vector<FrameFile> frames;
  const std::filesystem::path framesFolder = folder(id) / "frames";
  std::vector<FrameIndexEntry> index;
  try {
    // Anything but an array of objects is no index at all.
    index = KestrelJSON::decoder().decode<std::vector<FrameIndexEntry>>(Files::read(framesFolder / "index.json"));
  } catch (const std::exception&) {
    return frames;
  }
  for (FrameIndexEntry& entry : index) {
    if (!entry.index || !entry.t || !entry.file) continue;
    // A crafted index must not point a reader outside the frames folder.
    if (!isPlainFileName(*entry.file)) continue;
    frames.push_back(FrameFile{*entry.index, *entry.t, framesFolder / *entry.file});
  }
  return frames;
}

void TicketStore::markDone(std::string_view id, const std::optional<std::string>& summary, Date now) {
  const nlohmann::json mark = {{"done", true}, {"summary", summary.value_or("")}, {"at", wholeSecondsISO(now)}};
  Files::writeAtomically(folder(id) / "done.json", UntypedJSON::write(mark, platformCompact));
}

std::filesystem::path TicketStore::save(Ticket captured, bool mcpAvailable) {
  Ticket ticket = Redactor(Redactor::Options{}).redact(std::move(captured));

  std::lock_guard guard(lock_);
  const std::filesystem::path folder = this->folder(ticket.id);
  Files::createFolders(folder);

  const Attachments& attachments = ticket.attachments;  // emptied below, once written
  writeImage(folder, "screenshot", attachments.screenshot);
  writeImage(folder, "clean", attachments.clean);
  writeImage(folder, "crop", attachments.crop);

  if (!attachments.frames.empty()) {
    const std::filesystem::path framesFolder = folder / "frames";
    Files::createFolders(framesFolder);
    std::vector<FrameIndexEntry> index;
    for (std::size_t i = 0; i < attachments.frames.size(); ++i) {
      const Frame& frame = attachments.frames[i];
      const std::string name = frameFileName(i, frame.image);
      if (auto bytes = frame.image.data()) Files::writeAtomically(framesFolder / name, *bytes);
      index.push_back(FrameIndexEntry{static_cast<std::int64_t>(i), frame.t, name});
    }
    Files::writeAtomically(framesFolder / "index.json", JSONEncoder(platformPretty).encode(index));
  }

  if (attachments.clip) {
    if (auto bytes = Base64::decodeStrict(attachments.clip->base64)) Files::writeAtomically(folder / "clip.mp4", *bytes);
  }

  Files::writeAtomically(folder / "console.log", renderer_.consoleLog(ticket));
  Files::writeAtomically(folder / "network.har", renderer_.har(ticket));
  Files::writeAtomically(folder / "timeline.json", KestrelJSON::encoder(true).encode(renderer_.mergedTimeline(ticket)));

  // The stored ticket: its pictures live in the files above, and it knows its
  // folder. The side files above read neither, so the ticket becomes it.
  Ticket& stored = ticket;
  stored.attachments = Attachments{};
  if (!stored.enrichment) stored.enrichment = Enrichment{};
  stored.enrichment->folder = folder.string();
  Files::writeAtomically(folder / "ticket.json", KestrelJSON::encoder(true).encode(stored));
  Files::writeAtomically(folder / "ticket.md", renderer_.summary(stored, folder.string(), mcpAvailable));

  forget(ticket.id);
  moveLatest(folder);
  return folder;
}

void TicketStore::moveLatest(const std::filesystem::path& folder) const {
  // A link made aside and renamed over `latest` switches it in one step.
  const std::filesystem::path temporary = root_ / (".latest-" + UUID::random());
  if (::symlink(folder.c_str(), temporary.c_str()) != 0) return;
  if (::rename(temporary.c_str(), (root_ / "latest").c_str()) != 0) ::unlink(temporary.c_str());
}

void TicketStore::recordDelivery(std::string_view id, std::string_view agent) {
  std::lock_guard guard(lock_);
  Ticket ticket;
  try {
    ticket = load(id);  // a copy: the cached ticket stays as read
  } catch (const std::exception&) {
    return;
  }
  if (ticket.enrichment && ticket.enrichment->deliveredTo == agent) return;
  if (!ticket.enrichment) ticket.enrichment = Enrichment{};
  ticket.enrichment->deliveredTo = std::string(agent);
  try {
    Files::writeAtomically(folder(id) / "ticket.json", KestrelJSON::encoder(true).encode(ticket));
  } catch (const std::exception&) {
    // Reported nowhere: ticket.json stays as it was.
  }
  forget(id);
}

void TicketStore::recordFixDuration(std::string_view id, double seconds) {
  if (!std::isfinite(seconds)) return;
  const std::filesystem::path path = folder(id) / "done.json";
  try {
    nlohmann::json mark = UntypedJSON::parse(Files::read(path));
    if (!mark.is_object() || mark.contains("seconds")) return;
    // Nearest whole second, halves away from zero, at least 1.
    const double rounded = std::max(1.0, std::round(seconds));
    const std::int64_t whole =
        rounded >= 9.2e18 ? std::numeric_limits<std::int64_t>::max() : static_cast<std::int64_t>(rounded);
    mark["seconds"] = whole;
    Files::writeAtomically(path, UntypedJSON::write(mark, platformCompact));
  } catch (const std::exception&) {
    // Reported nowhere: done.json stays as it was.
  }
}

}  // namespace Kestrel
