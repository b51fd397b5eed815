/*
 * Builds, checks and updates the self-healer's repair history. Records are made with a fresh UUID,
 * and add either merges a record into an existing one or puts it at the front. The list is read
 * back for display through unseen and visible, both of which skip quiet records. It stays newest
 * first and is cut to `limit` only by make and add.
 */
#include "KestrelCore/Doctor/DoctorRepairHistory.hpp"

#include <cmath>

#include "KestrelProtocol/Internal/RecordCoding.hpp"
#include "KestrelProtocol/Support/UUID.hpp"

namespace Kestrel {

KESTREL_DEFINE_RECORD(DoctorRepairRecord, KESTREL_FIELD(id), KESTREL_FIELD(repair), KESTREL_FIELD(detail),
                      KESTREL_FIELD(at), KESTREL_FIELD(seen), KESTREL_FIELD(quiet))

KESTREL_DEFINE_RECORD(DoctorRepairHistory, KESTREL_FIELD(records))

DoctorRepairRecord DoctorRepairRecord::make(DoctorRepair repair, std::optional<std::string> detail, Date at, bool quiet,
                                            std::string id) {
  // The aggregate's order is id, repair, detail, at, seen, quiet, so `quiet` fills both of the
  // last two.
  return DoctorRepairRecord{std::move(id), repair, std::move(detail), at, quiet, quiet};
}

std::optional<std::string> DoctorRepairRecord::codingProblem(const DoctorRepairRecord& record) {
  // A message is returned only when the id is not UUID text; none means the record is accepted.
  if (UUID::isText(record.id)) return std::nullopt;
  return "Attempted to decode UUID from invalid UUID string " + record.id;
}

DoctorRepairHistory DoctorRepairHistory::make(std::vector<DoctorRepairRecord> records) {
  if (records.size() > limit) records.resize(limit);
  return DoctorRepairHistory{std::move(records)};
}

void DoctorRepairHistory::add(DoctorRepairRecord record) {
  for (DoctorRepairRecord& existing : records) {
    // This is the distance in seconds on either side. For example, an existing record at 100 s and
    // a new one at 130 s are 30 s apart, under the 60 s window.
    const double apart = std::abs(static_cast<double>(existing.at.microsecondsSince1970) -
                                  static_cast<double>(record.at.microsecondsSince1970)) /
                         1e6;
    // Scanning newest first, the newest match wins. It keeps its own id, detail and seen flag, so
    // a repeat of an already seen repair is not shown again.
    if (existing.repair == record.repair && apart < mergeWindow) {
      existing.at = record.at;
      return;
    }
  }
  // Inserting at the front keeps the list newest first, so the resize that follows drops the
  // oldest.
  records.insert(records.begin(), std::move(record));
  if (records.size() > limit) records.resize(limit);
}

// The list is newest first, so the first hit is the newest unseen record.
std::optional<DoctorRepairRecord> DoctorRepairHistory::unseen() const {
  for (const DoctorRepairRecord& record : records) {
    if (!record.seen && !record.quiet) return record;
  }
  return std::nullopt;
}

void DoctorRepairHistory::markSeen() {
  for (DoctorRepairRecord& record : records) record.seen = true;
}

std::vector<DoctorRepairRecord> DoctorRepairHistory::visible() const {
  std::vector<DoctorRepairRecord> shown;
  for (const DoctorRepairRecord& record : records) {
    if (!record.quiet) shown.push_back(record);
  }
  return shown;
}

}  // namespace Kestrel
