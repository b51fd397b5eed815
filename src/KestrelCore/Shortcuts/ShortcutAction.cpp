/*
 * Holds each action's title and default combination. `title` and `defaultCombo` index the table by
 * the enumerator's position, so the rows must follow the enum's order and count.
 */
#include "KestrelCore/Shortcuts/ShortcutAction.hpp"

#include "KestrelCore/Shortcuts/KeyCode.hpp"

namespace Kestrel {
namespace {

// A row with no combination means the action starts unbound.
struct ActionRow {
  std::string_view title;
  std::optional<KeyCombo> defaultCombo;
};

// Raw value 6. Code 8 is C in KeyCode's table, so clipping's default shows as ⌥⇧C.
constexpr KeyModifiers optionShift{KeyModifiers::option, KeyModifiers::shift};

// In case order.
constexpr std::array<ActionRow, 17> actionRows = {{
    {"Circle on screen", KeyCombo{KeyCode::space, KeyModifiers::option}},
    {"Clip the last 30 seconds", KeyCombo{8, optionShift}},
    {"Start or stop recording", KeyCombo{15, optionShift}},
    {"Open the QUIBO menu", KeyCombo{3, optionShift}},
    {"Send to clipboard only", std::nullopt},
    {"Turn hands-free on or off", KeyCombo{9, optionShift}},
    {"Play or pause", KeyCombo{KeyCode::space, {}}},
    {"Back one frame", KeyCombo{KeyCode::left, {}}},
    {"Forward one frame", KeyCombo{KeyCode::right, {}}},
    {"Back 1 second", KeyCombo{KeyCode::left, KeyModifiers::shift}},
    {"Forward 1 second", KeyCombo{KeyCode::right, KeyModifiers::shift}},
    {"Jump to the next event", KeyCombo{45, {}}},
    {"Undo last circle", KeyCombo{6, KeyModifiers::command}},
    {"Delete circle (in an empty note)", KeyCombo{KeyCode::deleteKey, {}}},
    {"Send", KeyCombo{KeyCode::returnKey, KeyModifiers::command}},
    {"Pick a conversation", std::nullopt},
    {"Cancel", KeyCombo{KeyCode::escape, {}}},
}};

}  // namespace

// For example `cancel` is position 16, the last row, titled "Cancel".
std::string_view title(ShortcutAction action) { return actionRows[static_cast<std::size_t>(action)].title; }

std::optional<KeyCombo> defaultCombo(ShortcutAction action) {
  // Positions 4 and 15, sending to the clipboard and picking a conversation, give none.
  return actionRows[static_cast<std::size_t>(action)].defaultCombo;
}

}  // namespace Kestrel
