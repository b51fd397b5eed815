/*
 * Defines the record coding of a note and a ticket, and the ticket's helpers. These build an id
 * from the UTC capture time plus four random characters, check for clip media, pick the
 * lowest-ranked target, and find the snapshot nearest a moment. nearestSnapshot returns a pointer
 * into uiSnapshots, and snapshot copies that element out so the result does not depend on the
 * ticket staying unchanged.
 */
#include "KestrelProtocol/Model/Ticket.hpp"

#include <algorithm>
#include <cstdio>

#include "KestrelProtocol/Internal/RecordCoding.hpp"
#include "KestrelProtocol/Support/SecureRandom.hpp"

namespace Kestrel {

KESTREL_DEFINE_RECORD(Note, KESTREL_FIELD(text), KESTREL_FIELD(source), KESTREL_FIELD(language))

KESTREL_DEFINE_RECORD(Ticket, KESTREL_FIELD(id), KESTREL_FIELD(createdAt), KESTREL_FIELD(mode),
                      KESTREL_FIELD(platform), KESTREL_FIELD(note).defaulted(), KESTREL_FIELD(app),
                      KESTREL_FIELD(device), KESTREL_FIELD(screen), KESTREL_FIELD(marks).defaulted(),
                      KESTREL_FIELD(targets).defaulted(), KESTREL_FIELD(attachments).defaulted(),
                      KESTREL_FIELD(timeline).defaulted(), KESTREL_FIELD(console).defaulted(),
                      KESTREL_FIELD(network).defaulted(), KESTREL_FIELD(health), KESTREL_FIELD(state).defaulted(),
                      KESTREL_FIELD(viewTree), KESTREL_FIELD(uiSnapshots).defaulted(), KESTREL_FIELD(enrichment),
                      KESTREL_FIELD(pendingReview).defaulted())

std::string Ticket::makeID(Date date) {
  const Date::Civil c = date.civilUTC();
  char stamp[48];
  // Every field is zero-padded to a fixed width, so ids for four-digit years have the same layout
  // and compare as text in time order.
  std::snprintf(stamp, sizeof stamp, "%04lld%02u%02u-%02u%02u%02u-", static_cast<long long>(c.year), c.month, c.day,
                c.hour, c.minute, c.second);
  std::string id = stamp;
  // The top five bits of a secure 64-bit draw index the 32 characters evenly.
  for (int i = 0; i < 4; ++i) id.push_back(idAlphabet[SecureRandom::uint64() >> 59]);
  // For a four-digit year the id is 20 characters: 8 date digits, a hyphen, 6 time digits, a
  // hyphen and 4 random characters.
  return id;
}

bool Ticket::hasClipMedia() const {
  // A clip whose base64 payload is empty does not count; the frames are then checked for any frame
  // whose image data is not empty.
  if (attachments.clip && !attachments.clip->base64.empty()) return true;
  return std::any_of(attachments.frames.begin(), attachments.frames.end(),
                     [](const Frame& frame) { return !frame.image.base64.empty(); });
}

std::optional<Target> Ticket::primaryTarget() const {
  if (targets.empty()) return std::nullopt;
  // The loop starts from the first target and replaces it only on a strictly lower rank, so ranks
  // 2, 1, 1 pick the second target.
  const Target* best = &targets.front();
  for (const Target& target : targets) {
    if (target.rank < best->rank) best = &target;
  }
  return *best;
}

const UISnapshot* Ticket::nearestSnapshot(std::optional<std::int64_t> moment) const {
  if (uiSnapshots.empty()) return nullptr;
  // An absent moment is treated as time 0, so the snapshot whose t is nearest zero wins.
  const std::int64_t m = moment.value_or(0);
  // |t - m| fits in 64 unsigned bits for any two 64-bit times.
  const auto distance = [m](std::int64_t t) {
    // Subtracting in unsigned arithmetic avoids signed overflow: t = INT64_MAX and m = INT64_MIN
    // differ by 2^64−1, which still fits.
    return t >= m ? static_cast<std::uint64_t>(t) - static_cast<std::uint64_t>(m)
                  : static_cast<std::uint64_t>(m) - static_cast<std::uint64_t>(t);
  };
  const UISnapshot* best = &uiSnapshots.front();
  std::uint64_t bestDistance = distance(best->t);
  for (const UISnapshot& snap : uiSnapshots) {
    const std::uint64_t d = distance(snap.t);
    // Strict less-than keeps the first of equal distances: for moment 100, snapshots at 90 and 110
    // return whichever of the two comes first.
    if (d < bestDistance) {
      best = &snap;
      bestDistance = d;
    }
  }
  return best;
}

std::optional<UISnapshot> Ticket::snapshot(std::optional<std::int64_t> moment) const {
  // The snapshot is copied out so the result stays valid after the ticket changes.
  if (const UISnapshot* nearest = nearestSnapshot(moment)) return *nearest;
  return std::nullopt;
}

}  // namespace Kestrel
