#pragma once
// The verdict on a combination the user records for an action, with the
// sentence that explains it.

#include <optional>
#include <string>
#include <utility>

#include "KestrelCore/Shortcuts/ShortcutAction.hpp"

namespace Kestrel {

struct ShortcutCheck {
  enum class Kind { conflict, system, ok, needsModifier };

  Kind kind = Kind::ok;
  ShortcutAction conflictingAction = ShortcutAction::circleOnScreen;  // for `conflict` alone
  std::string systemName;                                              // for `system` alone

  static ShortcutCheck conflict(ShortcutAction with) { return {Kind::conflict, with, {}}; }
  static ShortcutCheck system(std::string name) { return {Kind::system, {}, std::move(name)}; }
  static ShortcutCheck ok() { return {}; }
  static ShortcutCheck needsModifier() { return {Kind::needsModifier, {}, {}}; }

  // A combination macOS also uses may still be saved; one that another
  // action holds, or a bare key for a global action, may not.
  bool blocksSaving() const { return kind == Kind::conflict || kind == Kind::needsModifier; }
  // None for `ok`.
  std::optional<std::string> message() const;

  bool operator==(const ShortcutCheck&) const = default;
};

}  // namespace Kestrel
