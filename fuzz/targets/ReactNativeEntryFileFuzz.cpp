// An app's entry file and a wrapper entry file, read from the user's
// project. Checked: placing the require line and taking it out again gives
// the file back; a module read back from a wrapper gives a wrapper that reads
// back the same module.

#include <string>
#include <string_view>

#include "FuzzTarget.hpp"
#include "KestrelCore/Installers/ReactNative/ReactNativeInstaller.hpp"

KESTREL_FUZZ_TARGET(ReactNativeEntryFile) {
  using namespace Kestrel;
  const ReactNativeInstaller::Edited placed = ReactNativeInstaller::injectAutoImport(data);
  const bool loaded = data.find(ReactNativeInstaller::marker) != std::string_view::npos;
  if (placed.changed == loaded) Fuzz::fail("the require line placed in a file that loads the helper, or not placed");
  if (placed.changed && ReactNativeInstaller::removeAutoImport(placed.text).text != data) {
    Fuzz::fail("taking the placed line out did not give the file back");
  }
  if (const std::optional<std::string> module = ReactNativeInstaller::wrappedModule(data)) {
    if (const std::optional<std::string> wrapper = ReactNativeInstaller::wrapperSource(*module)) {
      if (ReactNativeInstaller::wrappedModule(*wrapper) != module) Fuzz::fail("a wrapper that reads back another module");
    }
  }
}
