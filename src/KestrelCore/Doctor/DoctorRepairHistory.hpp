#pragma once
// What the self-healer repaired, newest first: a short list the host shows
// the person and stores as JSON. Quiet repairs are kept but never shown.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "KestrelCore/Doctor/DoctorRepair.hpp"
#include "KestrelProtocol/Support/Date.hpp"
#include "KestrelProtocol/Support/Record.hpp"
#include "KestrelProtocol/Support/UUID.hpp"

namespace Kestrel {

struct DoctorRepairRecord {
  std::string id;  // a UUID in its 36-character text form; anything else fails to read
  DoctorRepair repair = DoctorRepair::restartDeviceServer;
  std::optional<std::string> detail;  // what the repair touched, for its sentence
  Date at;                            // when it succeeded; moved by a repeat of the same repair soon after
  bool seen = false;
  bool quiet = false;

  // A quiet record starts seen: there is nothing to show the person.
  static DoctorRepairRecord make(DoctorRepair repair, std::optional<std::string> detail, Date at, bool quiet,
                                 std::string id = UUID::random());

  std::string text() const { return notice(repair, detail); }

  static std::optional<std::string> codingProblem(const DoctorRepairRecord& record);

  KESTREL_RECORD(DoctorRepairRecord)
};

struct DoctorRepairHistory {
  static constexpr std::size_t limit = 8;
  // Records of one repair less than this many seconds apart are one event.
  static constexpr double mergeWindow = 60;

  std::vector<DoctorRepairRecord> records;  // newest first

  // The first `limit` records. Decoding keeps them all: what was stored is
  // cut only when a new record goes in.
  static DoctorRepairHistory make(std::vector<DoctorRepairRecord> records);

  // Refreshes the newest record of the same repair within the merge window
  // (either side of it) with the new date alone; otherwise puts the record
  // in front and drops the oldest beyond `limit`.
  void add(DoctorRepairRecord record);
  // The newest record that is neither seen nor quiet.
  std::optional<DoctorRepairRecord> unseen() const;
  void markSeen();
  // The records that are not quiet, newest first.
  std::vector<DoctorRepairRecord> visible() const;

  KESTREL_RECORD(DoctorRepairHistory)
};

}  // namespace Kestrel
