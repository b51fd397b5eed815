/*
 * Lists, for the record coding, every field of an InstallerBackup and of each File entry it holds,
 * the optional ones included.
 */
#include "KestrelCore/Install/InstallerBackup.hpp"

#include "KestrelProtocol/Internal/RecordCoding.hpp"

namespace Kestrel {

KESTREL_DEFINE_RECORD(InstallerBackup::File, KESTREL_FIELD(path), KESTREL_FIELD(backupPath),
                      KESTREL_FIELD(linkTarget))

KESTREL_DEFINE_RECORD(InstallerBackup, KESTREL_FIELD(kind), KESTREL_FIELD(action), KESTREL_FIELD(root),
                      KESTREL_FIELD(folder), KESTREL_FIELD(files), KESTREL_FIELD(record))

}  // namespace Kestrel
