/*
 * Defines CaptureResult's coding from its fields in declaration order. Each non-optional field
 * except id is marked defaulted, matching the rule that only id is required; the optional fields
 * carry no mark.
 */
#include "KestrelProtocol/Wire/CaptureResult.hpp"

#include "KestrelProtocol/Internal/RecordCoding.hpp"

namespace Kestrel {

KESTREL_DEFINE_RECORD(CaptureResult, KESTREL_FIELD(id), KESTREL_FIELD(ok).defaulted(), KESTREL_FIELD(message),
                      KESTREL_FIELD(rect), KESTREL_FIELD(app), KESTREL_FIELD(device), KESTREL_FIELD(screen),
                      KESTREL_FIELD(state).defaulted(), KESTREL_FIELD(targets).defaulted(),
                      KESTREL_FIELD(uiSnapshots).defaulted(), KESTREL_FIELD(viewTree),
                      KESTREL_FIELD(console).defaulted(), KESTREL_FIELD(network).defaulted(),
                      KESTREL_FIELD(timeline).defaulted(), KESTREL_FIELD(health))

}  // namespace Kestrel
