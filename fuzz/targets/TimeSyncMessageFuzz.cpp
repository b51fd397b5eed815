// A phone's time-sync message: whatever decodes writes out and reads back as
// the same message.

#include "FuzzTarget.hpp"
#include "KestrelCore/Capture/TimeSyncMessage.hpp"
#include "RecordRoundTrip.hpp"

KESTREL_FUZZ_TARGET(TimeSyncMessage) { Kestrel::Fuzz::roundTrip<Kestrel::TimeSyncMessage>(data); }
