#pragma once
// The user's keyboard shortcuts as their differences from the defaults: an
// action in `cleared` has no combination, one with an override uses it, and
// any other uses its default. The host stores the JSON form
// {"overrides": {action: combination}, "cleared": [action]} after each change.
// Names that are no action's are kept, so that a newer build's bindings
// survive an older one.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "KestrelCore/Shortcuts/KeyCombo.hpp"
#include "KestrelCore/Shortcuts/ShortcutAction.hpp"
#include "KestrelCore/Shortcuts/ShortcutCheck.hpp"
#include "KestrelCore/Shortcuts/ShortcutScope.hpp"

namespace Kestrel {

struct ShortcutBindings {
  // Keyed by the actions' raw values.
  std::map<std::string, KeyCombo, std::less<>> overrides;
  std::set<std::string, std::less<>> cleared;

  // The effective combination: none when cleared, else the override, else
  // the default.
  std::optional<KeyCombo> combo(ShortcutAction action) const;
  // "1-9" for picking a conversation; else the combination as menus show
  // it, or the empty text.
  std::string display(ShortcutAction action) const;
  // The text with " (⌥⇧C)" after it when the action has a display.
  std::string tooltip(std::string_view text, ShortcutAction action) const;
  bool isDefault(ShortcutAction action) const;
  bool isAllDefault() const { return overrides.empty() && cleared.empty(); }

  // Gives the action the combination, or none. Picking a conversation
  // cannot be changed; an action set back to its default keeps no trace.
  void set(std::optional<KeyCombo> combo, ShortcutAction action);
  void reset(ShortcutAction action);
  void resetAll();

  // Whether `combo` may be recorded for `action`: a bare key for a global
  // action, another action's combination (whatever its scope) or a number
  // key in the window block saving; one macOS uses only warns.
  ShortcutCheck check(const KeyCombo& combo, ShortcutAction action) const;
  // Every pair of actions with the same combination, earlier action first.
  std::vector<std::pair<ShortcutAction, ShortcutAction>> conflicts() const;
  // The first action of the scope that the pressed combination triggers.
  std::optional<ShortcutAction> action(const KeyCombo& pressed, ShortcutScope scope) const;

  // Compact JSON; none when a combination has no JSON form.
  std::optional<std::string> encoded() const;
  // Never fails: no data, or data that is not the bindings' JSON, gives
  // empty bindings (all defaults). Read with the nesting cap.
  static ShortcutBindings decode(std::optional<std::string_view> data);

  bool operator==(const ShortcutBindings&) const = default;
};

}  // namespace Kestrel
