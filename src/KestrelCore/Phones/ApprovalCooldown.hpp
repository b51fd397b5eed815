#pragma once
// How long a denied phone must wait before it may ask for approval again.
// Each denial doubles the wait, up to a day; only clear() forgets a phone, so
// a phone that keeps asking cannot wait its strikes away. Keys name a phone
// however the host chooses; every operation treats its keys together, and the
// empty key names nothing.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Kestrel {

class ApprovalCooldown {
 public:
  static constexpr double base = 600.0;
  static constexpr double maxDelay = 86400.0;

  // The wait just imposed, in seconds: from the most strikes any key has.
  double denied(const std::vector<std::string>& keys, double now);
  bool isCoolingDown(const std::vector<std::string>& keys, double now) const;
  // Seconds still to wait; 0 when none.
  double remaining(const std::vector<std::string>& keys, double now) const;
  void clear(const std::vector<std::string>& keys);

  // base × 2^strikes, capped at maxDelay; any count is safe.
  static double wait(std::int64_t strikes);

 private:
  std::map<std::string, double> until_;
  std::map<std::string, std::int64_t> strikes_;
};

}  // namespace Kestrel
