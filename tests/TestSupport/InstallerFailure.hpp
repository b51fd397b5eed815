#pragma once
// The sentence an installer call fails with, for tests that compare it.

#include <functional>
#include <string>

#include "KestrelCore/Install/InstallerError.hpp"

namespace Kestrel::TestSupport {

// What the InstallerError thrown by `call` says, or "(no error)" when the
// call returns; any other exception passes through to fail the test.
inline std::string installerFailure(const std::function<void()>& call) {
  try {
    call();
  } catch (const InstallerError& error) {
    return error.what();
  }
  return "(no error)";
}

}  // namespace Kestrel::TestSupport
