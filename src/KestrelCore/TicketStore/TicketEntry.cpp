/*
 * Defines the coding, equality and hashing of a ticket row, the text its status and summary lines
 * show, and its search text. In these rows, dates stored as numbers are read as seconds since 2001
 * to the millisecond. The displayed status is chosen from the fix record, the in-memory reported
 * status, the review flag and the agent, in that order.
 */
#include "KestrelCore/TicketStore/TicketEntry.hpp"

#include <algorithm>

#include "KestrelProtocol/Internal/RecordCoding.hpp"
#include "KestrelProtocol/Support/SaturatingInteger.hpp"
#include "KestrelProtocol/Support/UnicodeText.hpp"

namespace Kestrel {
namespace {

// The list cache writes dates as seconds since 2001; every other document
// writes them as text, which the field's own rule reads. Like a date text
// it is read to the millisecond: a double of seconds holds no more for
// distant years, and so a row reads back as it was written.
Date entryDateFromReferenceSeconds(const JSONValue& value) {
  // The 1970-to-2001 offset in milliseconds.
  constexpr std::int64_t offset = Date::secondsFrom1970To2001 * 1000;  // in milliseconds
  // The clamp bounds keep both the addition of the offset and the multiplication by 1000 below
  // from overflowing. For example, 1.2345678 s becomes 1235 ms after 2001, then that plus the
  // offset, times 1000 µs.
  const std::int64_t since2001 = std::clamp(SaturatingInteger::rounded(Coding::doubleOf(value) * 1000.0),
                                            INT64_MIN / 1000 - offset, INT64_MAX / 1000 - offset);
  return Date::fromMicroseconds((since2001 + offset) * 1000);
}

}  // namespace

// `at` accepts the same numeric form as `createdAt`.
KESTREL_DEFINE_RECORD(TicketFixed, KESTREL_FIELD(at).readsOtherTypesWith(&entryDateFromReferenceSeconds),
                      KESTREL_FIELD(seconds), KESTREL_FIELD(summary))

KESTREL_DEFINE_RECORD_EQUALITY(TicketStatus, KESTREL_FIELD(kind), KESTREL_FIELD(agent), KESTREL_FIELD(seconds))

KESTREL_DEFINE_RECORD_CODING(
    TicketEntry, KESTREL_FIELD(id), KESTREL_FIELD(createdAt).readsOtherTypesWith(&entryDateFromReferenceSeconds),
    KESTREL_FIELD(note), KESTREL_FIELD(markNotes), KESTREL_FIELD(markCount), KESTREL_FIELD(locationFile),
    KESTREL_FIELD(locationLine), KESTREL_FIELD(otherFiles), KESTREL_FIELD(projectRoot), KESTREL_FIELD(appName),
    KESTREL_FIELD(appVersion), KESTREL_FIELD(appBuild), KESTREL_FIELD(configuration), KESTREL_FIELD(deviceName),
    KESTREL_FIELD(deviceModel), KESTREL_FIELD(osName), KESTREL_FIELD(osVersion), KESTREL_FIELD(platform),
    KESTREL_FIELD(mode), KESTREL_FIELD(agent), KESTREL_FIELD(pendingReview), KESTREL_FIELD(consoleCount),
    KESTREL_FIELD(consoleProblems), KESTREL_FIELD(networkCount), KESTREL_FIELD(networkFailed),
    KESTREL_FIELD(cropFile), KESTREL_FIELD(screenshotFile), KESTREL_FIELD(fixed), KESTREL_UNCODED(reported),
    KESTREL_FIELD(searchText))

// The coded fields compare and hash from the list; `reported` is kept out of
// the JSON form but is still part of the value.
bool TicketEntry::operator==(const TicketEntry& other) const {
  // The generated comparison covers the coded fields; `reported` is compared separately here.
  return Coding::recordEqual(*this, other, std::make_index_sequence<Coding::fieldCount<TicketEntry>>{}) &&
         reported == other.reported;
}

std::size_t TicketEntry::hashValue() const {
  Hasher hasher;
  Coding::recordHash(hasher, *this, std::make_index_sequence<Coding::fieldCount<TicketEntry>>{});
  // An absent `reported` adds 0 to the hash.
  hasher.combine(reported ? reported->hashValue() : 0);
  return hasher.finish();
}

// Some traced values: 0.4 gives "Fixed in 1 s", 45 gives "Fixed in 45 s", 120 gives "Fixed in 2
// min" and 125 gives "Fixed in 2 min 5 s". From 600 on the remainder is dropped, not rounded, so
// 659 gives "Fixed in 10 min".
std::string fixedInText(double seconds) {
  const std::int64_t s = SaturatingInteger::rounded(seconds);
  if (s < 1) return "Fixed in 1 s";
  if (s < 60) return "Fixed in " + std::to_string(s) + " s";
  const std::int64_t minutes = s / 60;
  const std::int64_t rest = s % 60;
  if (rest == 0 || s >= 600) return "Fixed in " + std::to_string(minutes) + " min";
  return "Fixed in " + std::to_string(minutes) + " min " + std::to_string(rest) + " s";
}

std::string TicketStatus::label() const {
  switch (kind) {
    case Kind::sent: return "Sent";
    case Kind::fixed: return seconds ? fixedInText(static_cast<double>(*seconds)) : "Fixed";
    case Kind::sending: return "Sending";
    case Kind::waitingReview: return "Waiting for review";
    case Kind::saved: return "Saved";
    case Kind::copied: return "Copied";
  }
  // Reached only by a value outside the listed kinds.
  return "Saved";
}

TicketEntry TicketEntry::make(TicketEntry fields, std::optional<std::int64_t> markCount) {
  // A given markCount wins even when it differs from the number of notes.
  fields.markCount = markCount ? *markCount : static_cast<std::int64_t>(fields.markNotes.size());
  fields.rebuildSearchText();
  return fields;
}

// Non-empty parts are joined by newlines and then folded. Both the shown "file:line" and the full
// location path go in, so either form can be found.
void TicketEntry::rebuildSearchText() {
  std::string joined;
  const auto add = [&](std::string_view part) {
    if (part.empty()) return;
    if (!joined.empty()) joined.push_back('\n');
    joined.append(part);
  };
  add(note);
  for (const std::string& markNote : markNotes) add(markNote);
  if (const auto shown = location()) add(*shown);
  if (locationFile) add(*locationFile);
  for (const std::string& file : otherFiles) add(file);
  add(appName);
  for (const auto* part : {&deviceName, &deviceModel, &agent}) {
    if (*part) add(**part);
  }
  add(id);
  searchText = UnicodeText::searchFolded(joined);
}

std::optional<std::string> TicketEntry::title() const {
  const std::string_view trimmed = UnicodeText::trimmedWhiteSpace(note);
  if (!trimmed.empty()) return std::string(trimmed);
  if (markNotes.empty()) return std::nullopt;
  return markNotes.front();
}

std::optional<std::string> TicketEntry::location() const {
  if (!locationFile) return std::nullopt;
  std::string_view path = *locationFile;
  if (!path.empty() && path.back() == '/') path.remove_suffix(1);
  const std::size_t slash = path.rfind('/');
  std::string shown(slash == std::string_view::npos ? path : path.substr(slash + 1));
  if (locationLine) shown += ":" + std::to_string(*locationLine);
  return shown;
}

std::optional<std::string> TicketEntry::deviceLine() const {
  if (deviceName) {
    // A name that is all blanks falls back to the model.
    const std::string_view trimmed = UnicodeText::trimmedBlanks(*deviceName);
    if (!trimmed.empty()) return std::string(trimmed);
  }
  return deviceModel;
}

std::optional<std::string> TicketEntry::systemLine() const {
  std::string line;
  for (const auto* part : {&osName, &osVersion}) {
    // Skips absent or empty parts and joins the rest with one space, so a name alone or a version
    // alone still shows.
    if (!*part || (*part)->empty()) continue;
    if (!line.empty()) line.push_back(' ');
    line += **part;
  }
  if (line.empty()) return std::nullopt;
  return line;
}

std::optional<std::string> TicketEntry::agentName() const {
  // A reported `sent` status overrides the stored agent.
  if (reported && reported->kind == TicketStatus::Kind::sent) return reported->agent;
  return agent;
}

TicketStatus TicketEntry::status() const {
  if (fixed) {
    // A fix record without a duration borrows the seconds of a reported fixed status. Otherwise
    // the record's own seconds, which may be absent, are used.
    if (!fixed->seconds && reported && reported->isFixed()) return TicketStatus::fixed(reported->seconds);
    return TicketStatus::fixed(fixed->seconds);
  }
  // Without a fix record, the in-memory status comes before the review flag and the agent.
  if (reported) return *reported;
  if (pendingReview) return TicketStatus::of(TicketStatus::Kind::waitingReview);
  if (agent) return TicketStatus::sent(*agent);
  return TicketStatus::of(TicketStatus::Kind::saved);
}

}  // namespace Kestrel
