#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "KestrelCore/Doctor/DoctorRepair.hpp"

namespace Kestrel {

// One repair the facts call for.
struct HealNeed {
  DoctorRepair repair = DoctorRepair::restartDeviceServer;
  bool quiet = false;                 // carried out and recorded without telling the person
  bool retryOnly = false;             // tried at a slow pace, never gives up nor flaps
  std::optional<std::string> detail;  // what it is about, for its record (the agents to reconnect)

  // A repair that is always quiet makes a quiet need whatever `quiet` says.
  static HealNeed make(DoctorRepair repair, bool quiet = false, bool retryOnly = false,
                       std::optional<std::string> detail = std::nullopt);

  bool operator==(const HealNeed& other) const;
  std::size_t hashValue() const;
};

}  // namespace Kestrel
