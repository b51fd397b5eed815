/*
 * Registers ApprovedDevice's four fields with the record coding, which reads and writes them as
 * keys.
 */
#include "KestrelProtocol/Pairing/ApprovedDevice.hpp"

#include "KestrelProtocol/Internal/RecordCoding.hpp"

namespace Kestrel {

KESTREL_DEFINE_RECORD(ApprovedDevice, KESTREL_FIELD(pairID), KESTREL_FIELD(devicePublicKey), KESTREL_FIELD(name),
                      KESTREL_FIELD(approvedAt))

}  // namespace Kestrel
