#pragma once
// The Android installer with the helper's own coordinates and catalog keys,
// as the Android planner's tests use it.

#include "KestrelCore/Installers/Android/AndroidInstaller.hpp"

namespace Kestrel::TestSupport {

inline const AndroidInstaller& androidTestInstaller() {
  static const AndroidInstaller installer(AndroidInstallOptions{.version = "1.4.0",
                                                                .group = "dev.marrowfen",
                                                                .artifact = "quibo-android",
                                                                .catalogVersionKey = "quibo",
                                                                .catalogLibraryKey = "quibo-android"});
  return installer;
}

}  // namespace Kestrel::TestSupport
