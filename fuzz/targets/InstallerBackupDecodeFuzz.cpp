// A backup's "backup.json" as the host reads it back from disk to undo an
// install: written by this or an earlier version, or edited by hand.

#include "FuzzTarget.hpp"
#include "KestrelCore/Install/InstallerBackup.hpp"
#include "RecordRoundTrip.hpp"

KESTREL_FUZZ_TARGET(InstallerBackupDecode) { Kestrel::Fuzz::roundTrip<Kestrel::InstallerBackup>(data); }
