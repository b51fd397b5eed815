/*
 * Declares the coding of Hitch, CrashInfo and Health; only Health's hitches list is marked
 * defaulted, and every other field is plain.
 */
#include "KestrelProtocol/Model/Health.hpp"

#include "KestrelProtocol/Internal/RecordCoding.hpp"

namespace Kestrel {

KESTREL_DEFINE_RECORD(Hitch, KESTREL_FIELD(t), KESTREL_FIELD(ms))
KESTREL_DEFINE_RECORD(CrashInfo, KESTREL_FIELD(name), KESTREL_FIELD(reason), KESTREL_FIELD(stack))
KESTREL_DEFINE_RECORD(Health, KESTREL_FIELD(memoryMB), KESTREL_FIELD(cpuPercent), KESTREL_FIELD(hitches).defaulted(),
                      KESTREL_FIELD(crash))

}  // namespace Kestrel
