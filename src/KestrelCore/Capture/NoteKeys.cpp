/*
 * Turns a key press on the overlay into a note action, then applies that action to the note text.
 * The host calls `classify` on each press and then passes the result and the current note to
 * `apply`. `apply` changes the note only for text and delete, and the host carries out send and
 * cancel itself. Only printable characters enter the note.
 */
#include "KestrelCore/Capture/NoteKeys.hpp"

#include <utility>

#include "KestrelProtocol/Support/UnicodeText.hpp"

namespace Kestrel::NoteKeys {
namespace {

// macOS virtual key codes of the ANSI layout.
constexpr std::uint16_t returnCode = 36;
constexpr std::uint16_t tabCode = 48;
constexpr std::uint16_t spaceCode = 49;
constexpr std::uint16_t deleteCode = 51;
constexpr std::uint16_t escapeCode = 53;
constexpr std::uint16_t keypadEnterCode = 76;
constexpr std::uint16_t leftCode = 123;
constexpr std::uint16_t rightCode = 124;
constexpr std::uint16_t downCode = 125;
constexpr std::uint16_t upCode = 126;

// Control characters and the private-use block macOS gives function and
// arrow keys type nothing.
bool isPrintableScalar(char32_t scalar) {
  // This drops C0 controls, DEL and the 0xF700–0xF8FF block, so a key whose characters are all in
  // that block ends as `ignore`.
  return scalar >= 0x20 && scalar != 0x7F && !(scalar >= 0xF700 && scalar <= 0xF8FF);
}

std::string printable(std::string_view characters) {
  std::string kept;
  // `nextCodePoint` advances `index` past each code point, so the loop moves forward by whole
  // characters.
  for (std::size_t index = 0; index < characters.size();) {
    const char32_t scalar = UnicodeText::nextCodePoint(characters, index);
    if (isPrintableScalar(scalar)) UnicodeText::appendUTF8(kept, scalar);
  }
  return kept;
}

}  // namespace

NoteKey classify(const Press& press) {
  const std::uint16_t code = press.keyCode;
  // Modifiers and button bindings are checked before the key code, so Command-Return passes
  // through to the interface instead of sending.
  if (press.command || press.control || press.boundToButton || code == tabCode) return {NoteKey::Kind::passThrough};
  // Without a focused control, Space is not caught here, so it falls through to typing a space.
  if (press.controlHasFocus &&
      (code == spaceCode || code == leftCode || code == rightCode || code == upCode || code == downCode)) {
    return {NoteKey::Kind::passThrough};
  }
  switch (code) {
    case returnCode:
    case keypadEnterCode: return {NoteKey::Kind::send};
    case deleteCode: return {NoteKey::Kind::deleteBackward};
    case escapeCode: return {NoteKey::Kind::cancel};
    default: break;
  }
  // Control characters mixed into the typed text are removed: "a" followed by an escape character
  // leaves "a".
  std::string text = printable(press.characters.value_or(std::string()));
  if (text.empty()) return {NoteKey::Kind::ignore};
  return NoteKey::typed(std::move(text));
}

std::string apply(const NoteKey& key, std::string note) {
  switch (key.kind) {
    case NoteKey::Kind::text: note += key.text; break;
    case NoteKey::Kind::deleteBackward:
      // The note shrinks by the byte size of its last grapheme cluster; an empty note stays empty.
      if (const auto clusters = UnicodeText::graphemeClusters(note); !clusters.empty()) {
        note.resize(note.size() - clusters.back().size());
      }
      break;
    case NoteKey::Kind::send:
    case NoteKey::Kind::cancel:
    case NoteKey::Kind::ignore:
    case NoteKey::Kind::passThrough: break;
  }
  return note;
}

}  // namespace Kestrel::NoteKeys
