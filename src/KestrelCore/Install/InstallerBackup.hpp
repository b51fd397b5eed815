#pragma once

#include <optional>
#include <string>
#include <vector>

#include "KestrelCore/Install/InstallPlan.hpp"
#include "KestrelCore/Install/InstallRecord.hpp"
#include "KestrelProtocol/Support/Record.hpp"

namespace Kestrel {

// What one apply saved before it touched the project: enough to put every
// file back. Written beside the copies as backup.json.
struct InstallerBackup {
  struct File {
    std::string path;                       // as the plan named it
    std::optional<std::string> backupPath;  // absent when the apply created the file
    // When the apply removed a link: the link's own text. Restore puts the
    // link back and leaves what it leads to, which the removal never
    // touched. Absent in backups of earlier versions, which restore the text.
    std::optional<std::string> linkTarget;

    KESTREL_RECORD(File)
  };

  InstallerKind kind = InstallerKind::xcode;
  InstallPlan::Action action = InstallPlan::Action::install;
  std::string root;    // the project root exactly as apply was given it
  std::string folder;  // the backup root joined with the stamp
  std::vector<File> files;
  std::optional<InstallRecord> record;

  KESTREL_RECORD(InstallerBackup)
};

}  // namespace Kestrel
