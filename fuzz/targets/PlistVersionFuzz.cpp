// The Info.plist the version lookup reads, XML or binary.

#include "FuzzTarget.hpp"
#include "bridge/BridgeVersion.hpp"

KESTREL_FUZZ_TARGET(PlistVersion) { (void)Kestrel::BridgeVersion::versionFromPlistData(data); }
