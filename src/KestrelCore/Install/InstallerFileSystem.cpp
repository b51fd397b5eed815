#include "KestrelCore/Install/InstallerFileSystem.hpp"

#include "KestrelProtocol/Support/Files.hpp"

namespace Kestrel {

void InstallerFileSystem::writeLink(const std::string& path, const std::string& /*target*/) {
  throw FileError("make the link", path, "this file system holds no links");
}

}  // namespace Kestrel
