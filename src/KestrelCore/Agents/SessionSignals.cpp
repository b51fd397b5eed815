/*
 * Gives SessionSignals its record coding by listing all six fields that are written and read back.
 */
#include "KestrelCore/Agents/SessionSignals.hpp"

#include "KestrelProtocol/Internal/RecordCoding.hpp"

namespace Kestrel {

KESTREL_DEFINE_RECORD(SessionSignals, KESTREL_FIELD(title), KESTREL_FIELD(lastActivity), KESTREL_FIELD(recentFiles),
                      KESTREL_FIELD(gitBranch), KESTREL_FIELD(isBusy), KESTREL_FIELD(titleIsNamed))

}  // namespace Kestrel
