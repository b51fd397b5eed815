/*
 * Lists DiagnosticCheck's six fields for its record coding: id, title, status, detail, fix,
 * action.
 */
#include "KestrelProtocol/Diagnostics/DiagnosticCheck.hpp"

#include "KestrelProtocol/Internal/RecordCoding.hpp"

namespace Kestrel {

KESTREL_DEFINE_RECORD(DiagnosticCheck, KESTREL_FIELD(id), KESTREL_FIELD(title), KESTREL_FIELD(status),
                      KESTREL_FIELD(detail), KESTREL_FIELD(fix), KESTREL_FIELD(action))

}  // namespace Kestrel
