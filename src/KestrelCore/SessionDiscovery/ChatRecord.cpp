/*
 * Defines ChatRecord's record support over all seven of its fields, listed in the order the struct
 * declares them.
 */
#include "KestrelCore/SessionDiscovery/ChatRecord.hpp"

#include "KestrelProtocol/Internal/RecordCoding.hpp"

namespace Kestrel {

KESTREL_DEFINE_RECORD(ChatRecord, KESTREL_FIELD(client), KESTREL_FIELD(id), KESTREL_FIELD(title), KESTREL_FIELD(cwd),
                      KESTREL_FIELD(projectHash), KESTREL_FIELD(startedAt), KESTREL_FIELD(lastActivity))

}  // namespace Kestrel
