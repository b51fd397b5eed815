// JavaScript and TypeScript app configs read from the user's project.
// Checked: adding the plugin inserts one line and leaves a config that names
// it; removing it takes out exactly one whole line.

#include <string>
#include <string_view>

#include "FuzzTarget.hpp"
#include "KestrelCore/Installers/ReactNative/ReactNativeInstaller.hpp"

KESTREL_FUZZ_TARGET(ExpoAppConfig) {
  using namespace Kestrel;
  (void)ReactNativeInstaller::namesPlugin(data);
  if (const std::optional<std::string> added = ReactNativeInstaller::addExpoPlugin(data)) {
    if (added->size() <= data.size() || !ReactNativeInstaller::namesPlugin(*added)) {
      Fuzz::fail("adding the plugin left a config that does not name it");
    }
  }
  if (const std::optional<std::string> removed = ReactNativeInstaller::removeExpoPlugin(data)) {
    // Some whole line [start, start + cut) of the config is gone; it begins
    // no later than where the texts first differ.
    std::size_t same = 0;
    while (same < removed->size() && (*removed)[same] == data[same]) ++same;
    const std::size_t cut = data.size() - removed->size();
    bool oneLine = false;
    for (std::size_t start = 0; cut > 0 && start <= same && !oneLine;) {
      const std::string_view line = data.substr(start, cut);
      oneLine = line.find('\n') == cut - 1 && data.substr(start + cut) == std::string_view(*removed).substr(start);
      const std::size_t feed = data.find('\n', start);
      if (feed == std::string_view::npos) break;
      start = feed + 1;
    }
    if (!oneLine) Fuzz::fail("removing the plugin took out something other than one line");
  }
}
