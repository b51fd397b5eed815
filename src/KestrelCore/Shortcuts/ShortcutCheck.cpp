/*
 * Turns a check's kind into the sentence shown to the user; a conflict names the other action's
 * title, a system clash names the feature macOS loses, and `ok` gets none.
 */
#include "KestrelCore/Shortcuts/ShortcutCheck.hpp"

namespace Kestrel {

std::optional<std::string> ShortcutCheck::message() const {
  switch (kind) {
    case Kind::conflict:
      return "Already used for \"" + std::string(title(conflictingAction)) +
             "\". Pick another, or change that one first.";
    case Kind::system: return "macOS uses this for " + systemName + ". It'll work, but " + systemName + " won't.";
    case Kind::needsModifier: return "Add ⌘, ⌥ or ⌃ so it doesn't fire while you type.";
    case Kind::ok: break;
  }
  return std::nullopt;
}

}  // namespace Kestrel
