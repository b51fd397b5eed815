/*
 * Field list behind Breadcrumb's declared equality and hash: time, category, message.
 */
#include "KestrelProtocol/Diagnostics/Breadcrumb.hpp"

#include "KestrelProtocol/Internal/RecordCoding.hpp"

namespace Kestrel {

KESTREL_DEFINE_RECORD_EQUALITY(Breadcrumb, KESTREL_FIELD(time), KESTREL_FIELD(category), KESTREL_FIELD(message))

}  // namespace Kestrel
