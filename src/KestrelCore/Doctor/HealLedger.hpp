#pragma once
// The self-healer's memory: from one facts snapshot after another it decides
// when each automatic repair may run, how soon a failed one is tried again,
// when it gives up and tries again later, when a repair that keeps coming
// back is left alone, and how many attempts one repair may make in an hour.
//
// It reads no clock: every time is an argument, and every age is that time
// minus a stored date, in seconds. "Recent" means strictly less than a window
// back; dates after now are recent too. The host keeps one ledger for the
// life of the application and calls it from one thread at a time; it has no
// stored form.
//
// One pass: plan(facts, now); for each need, begin, carry it out, gather
// fresh facts, finish; add the event's record to the repair history; run the
// next pass at nextDue(now).

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "KestrelCore/Doctor/DoctorFacts.hpp"
#include "KestrelCore/Doctor/DoctorRepairHistory.hpp"
#include "KestrelCore/Doctor/HealNeed.hpp"
#include "KestrelProtocol/Support/Date.hpp"
#include "KestrelProtocol/Support/EnumText.hpp"

namespace Kestrel {

// Times in seconds.
struct HealPolicy {
  std::int64_t maxFailures = 2;  // counted failures at which a repair gives up
  double retryAfter = 60;        // between attempts until it gives up
  double retireFor = 1800;       // after giving up, and after every further failed try
  std::int64_t flapLimit = 3;    // successes within flapWindow that mark a repair as flapping
  double flapWindow = 1800;
  std::int64_t hourlyLimit = 6;  // attempts of one repair within the last hour
  double retryEvery = 600;       // spacing of a retry-only need's attempts

  static HealPolicy standard() { return {}; }

  bool operator==(const HealPolicy& other) const;
  std::size_t hashValue() const;
};

struct HealEvent;

class HealLedger {
 public:
  static constexpr double hour = 3600;  // the window of the hourly cap

  enum class Outcome { fixed, willRetry, gaveUp, stillFailing, retryLater };

  // A repair that is needed now.
  struct Entry {
    HealNeed need;              // the latest observed
    Date firstSeen;             // start of the current unbroken run of observations
    std::int64_t failures = 0;  // counted towards giving up
    std::optional<Date> lastAttempt;
    std::optional<Date> gaveUpAt;  // moved to every further failed try

    bool operator==(const Entry& other) const;
    std::size_t hashValue() const;
  };

  explicit HealLedger(HealPolicy policy = {}) : policy_(policy) {}

  const std::map<DoctorRepair, Entry>& entries() const { return entries_; }
  const HealPolicy& policy() const { return policy_; }
  void setPolicy(HealPolicy policy) { policy_ = policy; }

  // Brings the entries in line with the needs of this moment: a repair no
  // longer needed loses its entry (its success and attempt dates stay); a
  // new one starts its grace now.
  void observe(const std::vector<HealNeed>& needs, Date now);
  // The repairs whose attempt may start now, in repair order.
  std::vector<DoctorRepair> due(Date now) const;
  // Notes that an attempt starts now; counts towards the hourly cap even for
  // a repair without an entry.
  void didAttempt(DoctorRepair repair, Date now);
  Outcome settle(DoctorRepair repair, bool fixed, Date now);
  // Repairs that gave up or keep coming back; offered to the person instead.
  std::set<DoctorRepair> gaveUp(Date now) const;
  // When the next pass is worth running: never before now, now when a repair
  // is due already, none when nothing is needed or nothing ever will be due.
  std::optional<Date> nextDue(Date now) const;

  // One pass: the needs to repair now, the first need of each due repair.
  std::vector<HealNeed> plan(const DoctorFacts& facts, Date now);
  // Starts an attempt; its number counts from 1 and stops growing once the
  // repair has given up.
  std::int64_t begin(const HealNeed& need, Date now);
  // Judges the attempt by the fresh facts; a success carries a new record
  // for the history.
  HealEvent finish(const HealNeed& need, std::int64_t attempt, const DoctorFacts& factsAfter, Date now,
                   std::optional<std::string> detail = std::nullopt);

  bool operator==(const HealLedger& other) const = default;

 private:
  HealPolicy policy_;
  std::map<DoctorRepair, Entry> entries_;
  std::map<DoctorRepair, std::vector<Date>> fixes_;     // kept within flapWindow of the latest success
  std::map<DoctorRepair, std::vector<Date>> attempts_;  // kept within an hour of the latest attempt

  std::size_t recentFixes(DoctorRepair repair, Date now) const;
  std::size_t recentAttempts(DoctorRepair repair, Date now) const;
};

template <>
struct EnumText<HealLedger::Outcome> {
  static constexpr std::string_view typeName = "Outcome";
  static constexpr std::array<std::string_view, 5> raw = {"fixed", "willRetry", "gaveUp", "stillFailing", "retryLater"};
};

struct HealEvent {
  DoctorRepair repair = DoctorRepair::restartDeviceServer;
  HealLedger::Outcome outcome = HealLedger::Outcome::fixed;
  std::int64_t attempt = 0;
  std::optional<DoctorRepairRecord> record;  // exactly when fixed

  bool operator==(const HealEvent& other) const;
  std::size_t hashValue() const;
};

}  // namespace Kestrel
