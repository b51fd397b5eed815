#include "KestrelProtocol/Diagnostics/Breadcrumb.hpp"

#include "KestrelProtocol/Internal/RecordCoding.hpp"

namespace kestrel {

KESTREL_DEFINE_RECORD_EQUALITY(Breadcrumb, KESTREL_FIELD(time), KESTREL_FIELD(category), KESTREL_FIELD(message))

}  // namespace kestrel
