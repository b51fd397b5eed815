#pragma once

#include <string_view>

#include "KestrelCore/Install/InstallPlan.hpp"
#include "KestrelCore/Install/InstallerBackup.hpp"
#include "KestrelCore/Install/InstallerFileSystem.hpp"
#include "KestrelCore/Install/TextLayer.hpp"

namespace Kestrel {

namespace InstallerApplier {

// Finishes a planner's plan against the files it read through `layer`: each
// modified file gets its own line endings and byte-order mark back, and its
// `before` becomes the exact text read. A plan that would damage a file,
// replace one the planner did not expect, or reach outside the root (by its
// path, or on disk through a link the base knows of) comes back blocked: nothing to write or run, a sentence for the host, and one
// note with the whole change as a diff to make by hand. Asks the base only
// about files the plan creates; never fails.
InstallPlan prepare(const InstallPlan& plan, std::string_view root, const TextLayer& layer);

// Carries out a finished plan: proves first that no planned file changed
// since planning (changedOnDisk with the planned path), then saves every old
// text and backup.json under backupRoot/stamp (with the link's own text for
// a removed link), and only then writes and removes the project's files in
// plan order. Refuses, before writing anything, a path that leaves the root
// (by its path or through a link) or lies in or above the backup folder, a
// link to remove whose text is not UTF-8 (backup.json could not hold it as
// it is), and a backup folder already there.
InstallerBackup apply(const InstallPlan& plan, const std::string& root, InstallerFileSystem& fs,
                      const std::string& backupRoot, const std::string& stamp);
// Puts back what `apply` changed, from the saved copies, whatever the files
// hold now; a removed link comes back as the link it was. Every entry is
// checked, and every copy read, before anything is written, since the
// backup may have been edited: none may reach outside the root, by its path
// or through a link, lie in or above the backup folder, take its copy from
// outside the backup's "files" folder or through a link there, or from
// anything but a regular file, or hold a link text no link can hold; once a
// link is back, each later entry is checked again, so that no write follows
// it out. A missing copy stops it when its entry is reached; entries before
// it stay restored.
void restore(const InstallerBackup& backup, InstallerFileSystem& fs);
// Removes the folders that the removal of `removedPath` left empty (a lone
// ".DS_Store" counts as empty), walking up but never to the root itself.
// Fails quietly.
void pruneEmptyDirectories(const std::string& removedPath, const std::string& root, InstallerFileSystem& fs);

}  // namespace InstallerApplier
}  // namespace Kestrel
