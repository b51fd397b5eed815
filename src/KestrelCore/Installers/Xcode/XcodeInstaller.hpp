#pragma once
// The installer of the debug-only helper into Xcode projects.

#include "KestrelCore/Install/PBXProjectFile.hpp"

namespace Kestrel {

class XcodeInstaller {
 public:
  // Whether the target builds an iOS app: an application whose first
  // configuration that names a platform (SUPPORTED_PLATFORMS before SDKROOT)
  // names an iPhone one. An application that names none counts as iOS, as
  // Xcode's own iOS templates leave the platform to the project.
  static bool isIOSAppTarget(const PBXProjectFile::Target& target, const PBXProjectFile& file);
};

}  // namespace Kestrel
