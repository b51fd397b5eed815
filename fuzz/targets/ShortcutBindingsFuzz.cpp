// The stored shortcut bindings, a settings file any program of the user can
// write: any bytes give bindings (never an error), and what they give writes
// out and reads back as the same bindings.

#include "FuzzTarget.hpp"
#include "KestrelCore/Shortcuts/ShortcutBindings.hpp"

KESTREL_FUZZ_TARGET(ShortcutBindings) {
  using namespace Kestrel;
  const ShortcutBindings bindings = ShortcutBindings::decode(data);
  const auto written = bindings.encoded();
  if (!written) Fuzz::fail("decoded bindings cannot be written");
  if (!(ShortcutBindings::decode(*written) == bindings)) Fuzz::fail("bindings changed on their way back");
  for (ShortcutAction action : ShortcutActions::allCases) {
    const auto combo = bindings.combo(action);
    if (combo && bindings.display(action).empty()) Fuzz::fail("a combination displays as nothing");
    if (combo && !isFixed(action) && bindings.action(*combo, scope(action)) == std::nullopt) {
      Fuzz::fail("an action's own combination triggers nothing in its scope");
    }
  }
  (void)bindings.conflicts();
}
