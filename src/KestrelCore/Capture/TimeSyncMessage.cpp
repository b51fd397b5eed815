/*
 * Wires the time-sync message's type, t0 and t1 into the shared record coding.
 */
#include "KestrelCore/Capture/TimeSyncMessage.hpp"

#include "KestrelProtocol/Internal/RecordCoding.hpp"

namespace Kestrel {

KESTREL_DEFINE_RECORD(TimeSyncMessage, KESTREL_FIELD(type), KESTREL_FIELD(t0), KESTREL_FIELD(t1))

}  // namespace Kestrel
