/*
 * Tests the keyboard shortcut types. KeyModifiers is a bit set of control, option, shift and
 * command, with set operations and menu symbols. KeyCode maps key codes to labels and looks names
 * up through aliases and labels. KeyCombo is parsed from symbol or word text, displayed as text or
 * keycaps, compared and hashed by both fields, and coded as JSON holding two numbers.
 */
#include "KestrelCore/Shortcuts/KeyCombo.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "KestrelCore/Shortcuts/KeyCode.hpp"
#include "KestrelCore/Shortcuts/KeyModifiers.hpp"
#include "KestrelProtocol/Support/CodingError.hpp"
#include "KestrelProtocol/Support/KestrelJSON.hpp"

namespace Kestrel::KeyComboTests {
namespace {

constexpr KeyModifiers control = KeyModifiers::control;
constexpr KeyModifiers option = KeyModifiers::option;
constexpr KeyModifiers shift = KeyModifiers::shift;
constexpr KeyModifiers command = KeyModifiers::command;

TEST(KeyModifiers, AreBitsWithSetOperationsAndSymbolsInMenuOrder) {
  // The raw bits are 1, 2, 4 and 8, the numbers that appear in the JSON form.
  EXPECT_EQ(control.rawValue(), 1);
  EXPECT_EQ(option.rawValue(), 2);
  EXPECT_EQ(shift.rawValue(), 4);
  EXPECT_EQ(command.rawValue(), 8);

  KeyModifiers added;
  added.insert(command);
  added.insert(shift);
  // command 8 plus shift 4 gives 12.
  EXPECT_EQ(added.rawValue(), 12);
  // Symbols follow menu order (control, option, shift, command), whatever order the bits were
  // added in.
  EXPECT_EQ(added.symbols(), "⇧⌘");
  EXPECT_EQ((KeyModifiers{command, option, shift, control}).symbols(), "⌃⌥⇧⌘");
  EXPECT_EQ(KeyModifiers().symbols(), "");

  EXPECT_TRUE(added.contains(shift));
  // contains with a set needs every bit, and option is missing here.
  EXPECT_FALSE(added.contains(KeyModifiers{shift, option}));
  EXPECT_TRUE(shift.isSubset(added));
  // {shift, command} ∩ {shift, option} leaves only shift.
  EXPECT_EQ(added.intersection(KeyModifiers{shift, option}), shift);
  // 12 | 2 gives 14.
  EXPECT_EQ(added.unionWith(option).rawValue(), 14);
  added.remove(command);
  EXPECT_EQ(added, shift);
  EXPECT_TRUE(KeyModifiers().isEmpty());
}

TEST(KeyCode, LabelsEveryNamedKeyAndFunctionKey) {
  struct Case {
    std::uint16_t code;
    std::string_view label;
  };
  // Codes are not alphabetical, and some, such as 10, have no name.
  const std::vector<Case> named = {
      {0, "A"},     {1, "S"},     {2, "D"},      {3, "F"},     {4, "H"},      {5, "G"},      {6, "Z"},
      {7, "X"},     {8, "C"},     {9, "V"},      {11, "B"},    {12, "Q"},     {13, "W"},     {14, "E"},
      {15, "R"},    {16, "Y"},    {17, "T"},     {18, "1"},    {19, "2"},     {20, "3"},     {21, "4"},
      {22, "6"},    {23, "5"},    {24, "="},     {25, "9"},    {26, "7"},     {27, "-"},     {28, "8"},
      {29, "0"},    {30, "]"},    {31, "O"},     {32, "U"},    {33, "["},     {34, "I"},     {35, "P"},
      {37, "L"},    {38, "J"},    {39, "'"},     {40, "K"},    {41, ";"},     {42, "\\"},    {43, ","},
      {44, "/"},    {45, "N"},    {46, "M"},     {47, "."},    {50, "`"},     {49, "Space"}, {36, "↩"},
      {53, "Esc"},  {51, "⌫"},    {48, "⇥"},     {117, "⌦"},   {76, "⌤"},     {123, "←"},    {124, "→"},
      {125, "↓"},   {126, "↑"},   {115, "↖"},    {119, "↘"},   {116, "⇞"},    {121, "⇟"},    {114, "Help"},
      {122, "F1"},  {120, "F2"},  {99, "F3"},    {118, "F4"},  {96, "F5"},    {97, "F6"},    {98, "F7"},
      {100, "F8"},  {101, "F9"},  {109, "F10"},  {103, "F11"}, {111, "F12"},  {105, "F13"},  {107, "F14"},
      {113, "F15"}, {106, "F16"}, {64, "F17"},   {79, "F18"},  {80, "F19"},
  };
  // Equal sizes mean the table holds no key beyond this list.
  EXPECT_EQ(KeyCode::labels().size(), named.size());
  for (const Case& c : named) {
    EXPECT_EQ(KeyCode::label(c.code), c.label) << c.code;
    // Every label names its own key back, whatever its case.
    EXPECT_EQ(KeyCode::code(c.label), c.code) << c.label;
  }
  // Any code outside the table, up to 65535, is labelled "Key " followed by its number.
  EXPECT_EQ(KeyCode::label(10), "Key 10");
  EXPECT_EQ(KeyCode::label(65535), "Key 65535");
  // labels() returns one shared table, not a fresh copy.
  EXPECT_EQ(&KeyCode::labels(), &KeyCode::labels());

  EXPECT_TRUE(KeyCode::isFunctionKey(96));
  EXPECT_TRUE(KeyCode::isFunctionKey(80));
  // A function key is decided by code: 3 is labelled "F" and is still not one.
  EXPECT_FALSE(KeyCode::isFunctionKey(3));   // plain "F"
  EXPECT_FALSE(KeyCode::isFunctionKey(10));  // "Key 10"
  EXPECT_FALSE(KeyCode::isFunctionKey(53));
}

TEST(KeyCode, CodeForANameTriesAliasesThenLabelsIgnoringCase) {
  struct Case {
    std::string_view name;
    std::optional<std::uint16_t> code;
  };
  // Aliases are tried before labels and ignore case, and unknown or padded names give nothing.
  const std::vector<Case> cases = {
      // The aliases, all 28.
      {"space", 49}, {"spc", 49}, {"return", 36}, {"enter", 36}, {"↩", 36}, {"⏎", 36},
      {"esc", 53}, {"escape", 53}, {"⎋", 53}, {"delete", 51}, {"backspace", 51}, {"⌫", 51},
      {"tab", 48}, {"⇥", 48}, {"forwarddelete", 117}, {"⌦", 117}, {"left", 123}, {"←", 123},
      {"right", 124}, {"→", 124}, {"up", 126}, {"↑", 126}, {"down", 125}, {"↓", 125},
      {"home", 115}, {"end", 119}, {"pageup", 116}, {"pagedown", 121},
      // Case does not matter, and "enter" is the return key, not the keypad's.
      {"ESC", 53}, {"Enter", 36}, {"ForwardDelete", 117}, {"TAB", 48},
      // Labels.
      {"k", 40}, {"f5", 96}, {"F12", 111}, {"help", 114}, {"⌤", 76}, {"'", 39},
      // Nothing else.
      {"hyper", std::nullopt}, {"", std::nullopt}, {"key 10", std::nullopt}, {"f20", std::nullopt},
      {"keypadenter", std::nullopt}, {" k", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(KeyCode::code(c.name), c.code) << c.name;
}

TEST(KeyCombo, ParsesSymbolsAndWords) {
  struct Case {
    std::string_view text;
    std::optional<KeyCombo> combo;
  };
  // Leading symbols set modifiers, then the rest splits on "+" or "-" into modifier words followed
  // by one key. Text ending in "-" is not split, so "opt--" and "cmd+-" are single names that
  // match no key. After symbols, though, "⌘-" leaves "-" as the key.
  const std::vector<Case> cases = {
      {"⌥⇧C", KeyCombo{8, {option, shift}}},
      {"  cmd+shift+k\t", KeyCombo{40, {shift, command}}},
      {"ctrl-space", KeyCombo{49, control}},
      {"Alt+F4", KeyCombo{118, option}},
      {"k", KeyCombo{40, {}}},
      {"⌘+k", KeyCombo{40, command}},
      {"⌘shift+k", KeyCombo{40, {shift, command}}},
      {"⇧⌥C", KeyCombo{8, {option, shift}}},  // order of writing does not matter
      {"Control+Option+Command+Shift+Return", KeyCombo{36, {control, option, shift, command}}},
      {"opt--", std::nullopt},  // ends in "-": the whole text is one name
      {"⌘-", KeyCombo{27, command}},
      {"⌘=", KeyCombo{24, command}},
      {"-", KeyCombo{27, {}}},
      {"⌃⌘Space", KeyCombo{49, {control, command}}},
      {"⌥⌘Esc", KeyCombo{53, {option, command}}},
      {"cmd++k", KeyCombo{40, command}},  // empty words are dropped
      {"cmd+-", std::nullopt},
      {"shift+", std::nullopt},
      {"+", std::nullopt},
      {"⌘", std::nullopt},
      {"", std::nullopt},
      {" \t ", std::nullopt},
      {"hyper+k", std::nullopt},
      {"cmd+shift", std::nullopt},
      {"k+cmd", std::nullopt},  // modifier words come first
      {"cmd+k+j", std::nullopt},
      {"⌘\u0301k", std::nullopt},  // a symbol with a mark on it is no symbol
  };
  // The parser must agree with every case, valid or not.
  for (const Case& c : cases) EXPECT_EQ(KeyCombo::parse(c.text), c.combo) << c.text;
}

TEST(KeyCombo, DisplaysAndDrawsKeycapsInMenuOrder) {
  KeyModifiers added;
  added.insert(command);
  added.insert(shift);
  const KeyCombo combo{40, added};
  EXPECT_EQ(combo.display(), "⇧⌘K");
  EXPECT_EQ(combo.description(), "⇧⌘K");
  // Keycaps give one cap per modifier in menu order, then the key label.
  EXPECT_EQ((KeyCombo{8, {shift, option}}).keycaps(), (std::vector<std::string>{"⌥", "⇧", "C"}));
  EXPECT_EQ((KeyCombo{36, command}).display(), "⌘↩");
  // A code with no name shows its fallback label, both as text and as a single keycap.
  EXPECT_EQ((KeyCombo{10, {}}).display(), "Key 10");
  EXPECT_EQ((KeyCombo{10, {}}).keycaps(), (std::vector<std::string>{"Key 10"}));
  EXPECT_EQ(combo.keyLabel(), "K");
}

TEST(KeyCombo, EqualityAndHashingTakeBothFields) {
  const KeyCombo a{8, {option, shift}};
  // KeyModifiers(6) is option 2 plus shift 4, the same bits as the list form.
  EXPECT_EQ(a, (KeyCombo{8, KeyModifiers(6)}));
  EXPECT_EQ(a.hashValue(), (KeyCombo{8, KeyModifiers(6)}).hashValue());
  EXPECT_NE(a, (KeyCombo{8, option}));
  EXPECT_NE(a, (KeyCombo{9, {option, shift}}));
  // Key code and bits are not interchangeable in the hash.
  EXPECT_NE((KeyCombo{1, KeyModifiers(2)}).hashValue(), (KeyCombo{2, KeyModifiers(1)}).hashValue());
}

TEST(KeyCombo, JSONHoldsBothNumbersAndRequiresThem) {
  const KeyCombo combo{8, {option, shift}};
  // The modifiers are written as their raw bits, 6 here.
  const std::string json = KestrelJSON::encoder(false).encode(combo);
  EXPECT_EQ(json, R"({"keyCode":8,"modifiers":6})");
  EXPECT_EQ(KestrelJSON::decoder().decode<KeyCombo>(json), combo);
  // Field order in the input does not matter.
  EXPECT_EQ(KestrelJSON::decoder().decode<KeyCombo>(R"({"modifiers":6,"keyCode":8})"), combo);

  // Each text must fail to decode: a missing field, a quoted number, a null, codes outside 0 to
  // 65535, and the array form.
  for (std::string_view bad : {R"({"keyCode":8})", R"({"modifiers":6})", R"({"keyCode":"8","modifiers":6})",
                               R"({"keyCode":8,"modifiers":null})", R"({"keyCode":65536,"modifiers":0})",
                               R"({"keyCode":-1,"modifiers":0})", R"([8,6])"}) {
    EXPECT_THROW(KestrelJSON::decoder().decode<KeyCombo>(bad), DecodingError) << bad;
  }
  // 65535 is the largest key code that decodes.
  EXPECT_EQ(KestrelJSON::decoder().decode<KeyCombo>(R"({"keyCode":65535,"modifiers":0})").keyCode, 65535);
  // The encoder refuses a key code above 65535 instead of writing it, the same range the decoder
  // keeps.
  EXPECT_THROW(KestrelJSON::encoder(false).encode(KeyCombo{70000, {}}), EncodingError);
}

}  // namespace
}  // namespace Kestrel::KeyComboTests
