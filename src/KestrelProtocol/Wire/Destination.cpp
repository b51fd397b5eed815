/*
 * Defines Destination's coding from its five fields, in the struct's declaration order.
 */
#include "KestrelProtocol/Wire/Destination.hpp"

#include "KestrelProtocol/Internal/RecordCoding.hpp"

namespace Kestrel {

KESTREL_DEFINE_RECORD(Destination, KESTREL_FIELD(agent), KESTREL_FIELD(detail), KESTREL_FIELD(id),
                      KESTREL_FIELD(project), KESTREL_FIELD(sameProject))

}  // namespace Kestrel
