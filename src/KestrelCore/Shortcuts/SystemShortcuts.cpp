/*
 * Holds a fixed table of key combinations macOS itself uses, each paired with the feature it
 * triggers, and finds a combination's feature by scanning that table in order.
 */
#include "KestrelCore/Shortcuts/SystemShortcuts.hpp"

#include "KestrelCore/Shortcuts/KeyCode.hpp"

namespace Kestrel::SystemShortcuts {
namespace {

// Shorthands for the modifier sets the rows below use; the braced ones are built from two flags
// each.
constexpr KeyModifiers control = KeyModifiers::control;
constexpr KeyModifiers command = KeyModifiers::command;
constexpr KeyModifiers optionCommand{KeyModifiers::option, KeyModifiers::command};
constexpr KeyModifiers shiftCommand{KeyModifiers::shift, KeyModifiers::command};
constexpr KeyModifiers controlCommand{KeyModifiers::control, KeyModifiers::command};

}  // namespace

// Several rows share a name, such as the two shiftCommand rows with key codes 20 and 21 that both
// read "screenshots", so a name does not tell which row matched.
constinit const std::array<Known, 24> known = {{
    {{KeyCode::space, command}, "Spotlight"},
    {{KeyCode::space, control}, "switching input sources"},
    {{KeyCode::space, optionCommand}, "a Finder search window"},
    {{KeyCode::tab, command}, "the app switcher"},
    {{12, command}, "Quit"},
    {{13, command}, "Close Window"},
    {{4, command}, "Hide"},
    {{46, command}, "Minimize"},
    {{43, command}, "Settings"},
    {{8, command}, "Copy"},
    {{9, command}, "Paste"},
    {{7, command}, "Cut"},
    {{0, command}, "Select All"},
    {{20, shiftCommand}, "screenshots"},
    {{21, shiftCommand}, "screenshots"},
    {{23, shiftCommand}, "screenshots and recording"},
    {{KeyCode::escape, optionCommand}, "Force Quit"},
    {{12, controlCommand}, "Lock Screen"},
    {{KeyCode::up, control}, "Mission Control"},
    {{KeyCode::down, control}, "App Exposé"},
    {{KeyCode::left, control}, "switching Spaces"},
    {{KeyCode::right, control}, "switching Spaces"},
    {{3, controlCommand}, "full screen"},
    {{KeyCode::space, controlCommand}, "the emoji picker"},
}};

std::optional<std::string_view> name(const KeyCombo& combo) {
  for (const Known& row : known) {
    // Key code and modifiers must both be equal, so a row for ⌘ plus a key does not match ⇧⌘ plus
    // the same key; the first matching row wins, and none is returned when no row matches.
    if (row.combo.keyCode == combo.keyCode && row.combo.modifiers == combo.modifiers) return row.name;
  }
  return std::nullopt;
}

}  // namespace Kestrel::SystemShortcuts
