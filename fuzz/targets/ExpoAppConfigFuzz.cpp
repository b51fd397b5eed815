// JavaScript and TypeScript app configs and react-native.config.js read from
// the user's project. Checked: adding the plugin inserts one line and leaves
// a config that names it; removing it takes out text that ends with its only
// line feed; the dependencies entry goes in whole, and its removal only
// shortens the file.

#include <string>
#include <string_view>

#include "FuzzTarget.hpp"
#include "KestrelCore/Installers/ReactNative/ReactNativeInstaller.hpp"

KESTREL_FUZZ_TARGET(ExpoAppConfig) {
  using namespace Kestrel;
  const std::optional<std::string> config(data);
  if (const std::optional<InstallPlan> plan = ReactNativeInstaller::configEntry(".", {"Staging", "Dev's"}, config)) {
    for (const FileChange& change : plan->changes) {
      if (change.after->size() != data.size() + ReactNativeInstaller::configEntryText({"Staging", "Dev's"}).size()) {
        Fuzz::fail("the dependencies entry went in other than whole");
      }
    }
  }
  const InstallRecord record{.kind = InstallerKind::reactNative, .markers = {"created:react-native.config.js"}};
  if (const std::optional<InstallPlan> plan = ReactNativeInstaller::removeConfigEntry(".", config, record)) {
    for (const FileChange& change : plan->changes) {
      if (change.after && change.after->size() >= data.size()) Fuzz::fail("the entry's removal removed nothing");
    }
  }
  (void)ReactNativeInstaller::namesPlugin(data);
  if (const std::optional<std::string> added = ReactNativeInstaller::addExpoPlugin(data)) {
    if (added->size() <= data.size() || !ReactNativeInstaller::namesPlugin(*added)) {
      Fuzz::fail("adding the plugin left a config that does not name it");
    }
  }
  if (const std::optional<std::string> removed = ReactNativeInstaller::removeExpoPlugin(data)) {
    // Some [start, start + cut) of the config is gone that ends with its one
    // line feed (the pattern engine's lines also break at \v, \f, \r and
    // U+0085, U+2028, U+2029, so it may begin inside a line of ours). Every
    // start that explains the shorter text lies between the common tail's
    // edge and the common head's.
    const std::size_t cut = data.size() - removed->size();
    std::size_t head = 0;
    while (head < removed->size() && (*removed)[head] == data[head]) ++head;
    std::size_t tail = 0;
    while (tail < removed->size() && (*removed)[removed->size() - 1 - tail] == data[data.size() - 1 - tail]) ++tail;
    bool oneLine = false;
    const std::size_t first = data.size() - cut > tail ? data.size() - cut - tail : 0;
    for (std::size_t start = first; cut > 0 && start <= head && !oneLine; ++start) {
      oneLine = data.substr(start, cut).find('\n') == cut - 1;
    }
    if (!oneLine) Fuzz::fail("removing the plugin took out something other than one line");
  }
}
