/*
 * Defines how a LogLine is coded as a record from its four fields: t, level, source and message.
 */
#include "KestrelProtocol/Model/LogLine.hpp"

#include "KestrelProtocol/Internal/RecordCoding.hpp"

namespace Kestrel {

KESTREL_DEFINE_RECORD(LogLine, KESTREL_FIELD(t), KESTREL_FIELD(level), KESTREL_FIELD(source), KESTREL_FIELD(message))

}  // namespace Kestrel
