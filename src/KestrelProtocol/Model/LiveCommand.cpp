/*
 * Declares the coding of a live command and of the device's result.
 */
#include "KestrelProtocol/Model/LiveCommand.hpp"

#include "KestrelProtocol/Internal/RecordCoding.hpp"

namespace Kestrel {

// LiveCommand marks no field, so its action is not lenient; LiveResult marks ok and both new-entry
// lists defaulted.
KESTREL_DEFINE_RECORD(LiveCommand, KESTREL_FIELD(id), KESTREL_FIELD(action), KESTREL_FIELD(nodeID),
                      KESTREL_FIELD(point), KESTREL_FIELD(text), KESTREL_FIELD(direction), KESTREL_FIELD(ms))

KESTREL_DEFINE_RECORD(LiveResult, KESTREL_FIELD(id), KESTREL_FIELD(ok).defaulted(), KESTREL_FIELD(message),
                      KESTREL_FIELD(snapshot), KESTREL_FIELD(screenshot), KESTREL_FIELD(newConsole).defaulted(),
                      KESTREL_FIELD(newNetwork).defaulted())

}  // namespace Kestrel
