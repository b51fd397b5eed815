/*
 * Supplies the defaults for a file system without links: readConfined refuses only a folder,
 * onDisk is the lexical absolute path whatever followLast says, and writeLink always throws
 * FileError.
 */
#include "KestrelCore/Install/InstallerFileSystem.hpp"

#include "KestrelCore/Install/InstallerPath.hpp"
#include "KestrelProtocol/Support/Files.hpp"

namespace Kestrel {

ConfinedText InstallerFileSystem::readConfined(const std::string& folder, const std::string& path) const {
  const std::string full = InstallerPath::join(folder, path);
  // A folder is refused as notRegularFile; for anything else, missing included, the answer is
  // read's, with the refusal left as none.
  if (isDirectory(full)) return {.refusal = ConfinedText::Refusal::notRegularFile};
  return {.text = read(full)};
}

std::string InstallerFileSystem::onDisk(const std::string& path, bool /*followLast*/) const {
  return InstallerPath::standardized(InstallerPath::absolute(path));
}

void InstallerFileSystem::writeLink(const std::string& path, const std::string& /*target*/) {
  throw FileError("make the link", path, "this file system holds no links");
}

}  // namespace Kestrel
