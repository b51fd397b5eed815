#include "KestrelProtocol/Model/Target.hpp"

#include "KestrelProtocol/Internal/RecordCoding.hpp"

namespace Kestrel {

KESTREL_DEFINE_RECORD(Unresolved, KESTREL_FIELD(addresses), KESTREL_FIELD(imageUUID), KESTREL_FIELD(loadAddress),
                      KESTREL_FIELD(slide))

// A kind that is missing or unreadable is a text match: the weakest claim.
KESTREL_DEFINE_RECORD(Target, KESTREL_FIELD(rank), KESTREL_FIELD(confidence), KESTREL_FIELD(kind).lenient(),
                      KESTREL_FIELD(typeName), KESTREL_FIELD(label), KESTREL_FIELD(accessibilityId),
                      KESTREL_FIELD(frame), KESTREL_FIELD(ancestors).defaulted(), KESTREL_FIELD(source),
                      KESTREL_FIELD(callSites).defaulted(), KESTREL_FIELD(unresolved), KESTREL_FIELD(storyboardRef))

}  // namespace Kestrel
