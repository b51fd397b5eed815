/*
 * Lists the fields of MacInfo and Features, in order, for the record coding that reads and writes
 * them as JSON.
 */
#include "KestrelProtocol/Wire/MacInfo.hpp"

#include "KestrelProtocol/Internal/RecordCoding.hpp"

namespace Kestrel {

KESTREL_DEFINE_RECORD(MacInfo, KESTREL_FIELD(name), KESTREL_FIELD(appVersion))

KESTREL_DEFINE_RECORD(Features, KESTREL_FIELD(voiceOnMac), KESTREL_FIELD(voice), KESTREL_FIELD(macRecordsVideo),
                      KESTREL_FIELD(micOnCircle), KESTREL_FIELD(handsFree))

}  // namespace Kestrel
