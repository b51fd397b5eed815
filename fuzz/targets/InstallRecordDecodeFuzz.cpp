// An install record as the host hands it back for a removal, and as the
// backup's "backup.json" holds it.

#include "FuzzTarget.hpp"
#include "KestrelCore/Install/InstallRecord.hpp"
#include "RecordRoundTrip.hpp"

KESTREL_FUZZ_TARGET(InstallRecordDecode) { Kestrel::Fuzz::roundTrip<Kestrel::InstallRecord>(data); }
