// The Xcode installer's options as the host stores them with its settings.

#include "FuzzTarget.hpp"
#include "KestrelCore/Installers/Xcode/XcodeInstallOptions.hpp"
#include "RecordRoundTrip.hpp"

KESTREL_FUZZ_TARGET(XcodeInstallOptionsDecode) { Kestrel::Fuzz::roundTrip<Kestrel::XcodeInstallOptions>(data); }
