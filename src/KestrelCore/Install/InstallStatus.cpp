/*
 * Defines InstallStatus equality from its state, missing list and reason.
 */
#include "KestrelCore/Install/InstallStatus.hpp"

#include "KestrelProtocol/Internal/RecordCoding.hpp"

namespace Kestrel {

KESTREL_DEFINE_RECORD_EQUALITY(InstallStatus, KESTREL_FIELD(state), KESTREL_FIELD(missing), KESTREL_FIELD(reason))

}  // namespace Kestrel
