/*
 * Declares Event's four fields for record coding; none is marked defaulted or lenient.
 */
#include "KestrelProtocol/Model/Event.hpp"

#include "KestrelProtocol/Internal/RecordCoding.hpp"

namespace Kestrel {

KESTREL_DEFINE_RECORD(Event, KESTREL_FIELD(t), KESTREL_FIELD(kind), KESTREL_FIELD(summary), KESTREL_FIELD(detail))

}  // namespace Kestrel
