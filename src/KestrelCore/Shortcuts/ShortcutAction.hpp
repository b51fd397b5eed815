#pragma once
// The actions a keyboard shortcut can trigger: six that work in any
// application and eleven for the application's own window, in the order
// settings list them. Raw values are the names stored in the bindings.

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "KestrelCore/Shortcuts/KeyCombo.hpp"
#include "KestrelCore/Shortcuts/ShortcutScope.hpp"
#include "KestrelProtocol/Support/EnumText.hpp"

namespace Kestrel {

enum class ShortcutAction {
  circleOnScreen,
  clipLast30,
  toggleRecording,
  openMenu,
  sendClipboardOnly,
  toggleVoice,
  playPause,
  frameBack,
  frameForward,
  secondBack,
  secondForward,
  nextEvent,
  undoCircle,
  deleteCircle,
  send,
  pickConversation,
  cancel,
};

// No fallback: a stored name this build does not know is no action.
template <>
struct EnumText<ShortcutAction> {
  static constexpr std::string_view typeName = "ShortcutAction";
  static constexpr std::array<std::string_view, 17> raw = {
      "circleOnScreen", "clipLast30",    "toggleRecording", "openMenu",   "sendClipboardOnly", "toggleVoice",
      "playPause",      "frameBack",     "frameForward",    "secondBack", "secondForward",     "nextEvent",
      "undoCircle",     "deleteCircle",  "send",            "pickConversation", "cancel"};
};

// The sentence settings and tooltips show.
std::string_view title(ShortcutAction action);
// The first six work in any application.
constexpr ShortcutScope scope(ShortcutAction action) {
  return action <= ShortcutAction::toggleVoice ? ShortcutScope::global : ShortcutScope::window;
}
// None for sending to the clipboard only and for picking a conversation.
std::optional<KeyCombo> defaultCombo(ShortcutAction action);
// Picking a conversation takes the number keys, which cannot be changed.
constexpr bool isFixed(ShortcutAction action) { return action == ShortcutAction::pickConversation; }
constexpr std::optional<std::string_view> fixedDisplay(ShortcutAction action) {
  if (isFixed(action)) return "1-9";
  return std::nullopt;
}

namespace ShortcutActions {

inline constexpr auto allCases = Kestrel::allCases<ShortcutAction>();

template <ShortcutScope Scope>
constexpr auto inScope() {
  constexpr std::size_t count = [] {
    std::size_t n = 0;
    for (ShortcutAction action : allCases) n += scope(action) == Scope ? 1 : 0;
    return n;
  }();
  std::array<ShortcutAction, count> actions{};
  std::size_t next = 0;
  for (ShortcutAction action : allCases) {
    if (scope(action) == Scope) actions[next++] = action;
  }
  return actions;
}

inline constexpr auto globals = inScope<ShortcutScope::global>();
inline constexpr auto inWindow = inScope<ShortcutScope::window>();

}  // namespace ShortcutActions
}  // namespace Kestrel
