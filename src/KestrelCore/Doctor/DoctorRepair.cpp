/*
 * Turns a succeeded repair into its sentence: the traits table's, or for restored agents one
 * naming them.
 */
#include "KestrelCore/Doctor/DoctorRepair.hpp"

namespace Kestrel {

std::string notice(DoctorRepair repair, const std::optional<std::string>& detail) {
  // Without a detail, restoring agents uses the table's own sentence.
  if (repair == DoctorRepair::restoreAgents && detail) return "Reconnected " + *detail;
  return std::string(traits(repair).notice);
}

}  // namespace Kestrel
