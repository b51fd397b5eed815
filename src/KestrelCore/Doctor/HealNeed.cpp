/*
 * Builds repair needs and compares them field by field; a repair whose traits are always quiet
 * makes a quiet need.
 */
#include "KestrelCore/Doctor/HealNeed.hpp"

#include "KestrelProtocol/Internal/RecordCoding.hpp"

namespace Kestrel {

KESTREL_DEFINE_RECORD_EQUALITY(HealNeed, KESTREL_FIELD(repair), KESTREL_FIELD(quiet), KESTREL_FIELD(retryOnly),
                               KESTREL_FIELD(detail))

HealNeed HealNeed::make(DoctorRepair repair, bool quiet, bool retryOnly, std::optional<std::string> detail) {
  // The traits can only turn `quiet` on: a caller's true stays true, and a caller's false becomes
  // true for an always-quiet repair.
  return HealNeed{repair, quiet || traits(repair).alwaysQuiet, retryOnly, std::move(detail)};
}

}  // namespace Kestrel
