/*
 * Checks NoteKeys, which turns a key press into a NoteKey (typed text, send, delete backward,
 * cancel, ignore or pass through) and applies that key to a note's text. classify tries its rules
 * in a fixed order, and apply changes the note only for typed text and delete backward.
 */
#include "KestrelCore/Capture/NoteKeys.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Kestrel::NoteKeysTests {
namespace {

using Kind = NoteKey::Kind;
using NoteKeys::Press;

// Shared expected values for the two kinds that carry no text.
const NoteKey passThrough{Kind::passThrough};
const NoteKey ignore{Kind::ignore};

TEST(NoteKeys, ClassifiesByTheRulesInOrder) {
  struct Case {
    const char* name;
    Press press;
    NoteKey expected;
  };
  // Command or Control, a button binding, Tab, and Space or an arrow with a focused control all
  // pass through before Return or keypad Enter sends, Delete deletes and Escape cancels. Any other
  // press types its characters minus control characters, DEL and the U+F700 to U+F8FF range, and
  // is ignored when nothing is left.
  const std::vector<Case> cases = {
      {"Shift-A types the capital", {.keyCode = 0, .characters = "A"}, NoteKey::typed("A")},
      {"Command-A", {.keyCode = 0, .characters = "a", .command = true}, passThrough},
      {"Control-Return", {.keyCode = 36, .characters = "\r", .control = true}, passThrough},
      {"a key bound to a button, even Return", {.keyCode = 36, .characters = "\r", .boundToButton = true}, passThrough},
      {"Tab without a focused control", {.keyCode = 48, .characters = "\t"}, passThrough},
      {"Space with a focused control", {.keyCode = 49, .characters = " ", .controlHasFocus = true}, passThrough},
      {"Space without one types it", {.keyCode = 49, .characters = " "}, NoteKey::typed(" ")},
      {"Left with a focused control", {.keyCode = 123, .characters = "\uF702", .controlHasFocus = true}, passThrough},
      {"Down with a focused control", {.keyCode = 125, .characters = "\uF701", .controlHasFocus = true}, passThrough},
      {"Up without one has nothing printable", {.keyCode = 126, .characters = "\uF700"}, ignore},
      {"Return", {.keyCode = 36, .characters = "\r"}, NoteKey{Kind::send}},
      {"keypad Enter", {.keyCode = 76, .characters = "\x03"}, NoteKey{Kind::send}},
      {"Return with a focused control still sends", {.keyCode = 36, .controlHasFocus = true}, NoteKey{Kind::send}},
      {"Delete", {.keyCode = 51, .characters = "\x7F"}, NoteKey{Kind::deleteBackward}},
      {"Escape", {.keyCode = 53, .characters = "\x1B"}, NoteKey{Kind::cancel}},
      {"no characters", {.keyCode = 122}, ignore},
      {"control characters and DEL are dropped", {.keyCode = 7, .characters = "\x01x\x7F\x1Fy"}, NoteKey::typed("xy")},
      {"the edges of the function-key range",
       {.keyCode = 9, .characters = "\uF6FF\uF700\uF8FF\uF900"},
       NoteKey::typed("\uF6FF\uF900")},
      {"several scalars pass whole", {.keyCode = 9, .characters = "e\u0301👍🏽"}, NoteKey::typed("e\u0301👍🏽")},
  };
  for (const Case& c : cases) EXPECT_EQ(NoteKeys::classify(c.press), c.expected) << c.name;
}

TEST(NoteKeys, DeleteRemovesOneUserPerceivedCharacter) {
  struct Case {
    std::string note;
    std::string expected;
  };
  // Delete drops the last user-perceived character, so modifiers, joiners, flag pairs and
  // combining marks go with their base. A stray invalid byte is removed by itself, and an empty
  // note stays empty.
  const std::vector<Case> cases = {
      {"note👍🏽", "note"},                  // skin tone
      {"a👨‍👩‍👧", "a"},                        // joined family
      {"🇫🇷🇩🇪", "🇫🇷"},                       // one flag of two
      {"cafe\u0301", "caf"},              // a combining accent goes with its letter
      {"ab", "a"},
      {"ab\xFF", "ab"},                  // a stray byte goes alone
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NoteKeys::apply(NoteKey{Kind::deleteBackward}, c.note), c.expected) << c.note;
  }
}

TEST(NoteKeys, ApplyAppendsTextAndLeavesTheNoteForTheOtherKeys) {
  // Typed text is appended with nothing added between.
  EXPECT_EQ(NoteKeys::apply(NoteKey::typed("ok"), "looks "), "looks ok");
  for (Kind kind : {Kind::send, Kind::cancel, Kind::ignore, Kind::passThrough}) {
    EXPECT_EQ(NoteKeys::apply(NoteKey{kind}, "keep"), "keep");
  }
}

}  // namespace
}  // namespace Kestrel::NoteKeysTests
