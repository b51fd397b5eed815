#pragma once
// Key presses typed into a note on the overlay, which holds no text field of
// its own: what each press does to the note. The host hands in macOS virtual
// key codes with their characters and modifiers, and carries out sending
// and cancelling itself.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace Kestrel {

struct NoteKey {
  enum class Kind { text, deleteBackward, send, cancel, ignore, passThrough };

  Kind kind = Kind::ignore;
  std::string text;  // the characters to add, for `text` alone

  static NoteKey typed(std::string text) { return NoteKey{Kind::text, std::move(text)}; }

  bool operator==(const NoteKey&) const = default;
};

namespace NoteKeys {

struct Press {
  std::uint16_t keyCode = 0;
  std::optional<std::string> characters;  // none counts as empty
  bool command = false;
  bool control = false;
  bool boundToButton = false;    // the press triggers one of the overlay's buttons
  bool controlHasFocus = false;  // a control of the overlay has the keyboard focus
};

// Tab and anything with Command or Control goes on to the interface, and so
// do Space and the arrows while a control has the focus; Return and keypad
// Enter send, Delete deletes, Escape cancels; any other key adds its
// printable characters, or does nothing when it has none.
NoteKey classify(const Press& press);

// The note after the key: text appended, or its last user-perceived
// character removed (an emoji sequence goes whole); unchanged otherwise.
std::string apply(const NoteKey& key, std::string note);

}  // namespace NoteKeys
}  // namespace Kestrel
