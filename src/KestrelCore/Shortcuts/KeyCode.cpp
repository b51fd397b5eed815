/*
 * Maps macOS virtual key codes to the labels menus show and back again. Two constant tables, the
 * named keys and F1 to F19, fill the code-to-label map that `labels` builds on its first call. A
 * second map, built once from the alias table and the lower-cased labels, serves `code`. `label`
 * falls back to "Key " and the number for any code the map lacks, and `isFunctionKey` reads that
 * label text, so it depends on the function keys being spelled "F" and digits.
 */
#include "KestrelCore/Shortcuts/KeyCode.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <unordered_map>

#include "KestrelProtocol/Support/UnicodeText.hpp"

namespace Kestrel::KeyCode {
namespace {

// One code with one text; the label tables and the alias table share this shape.
struct Named {
  std::uint16_t code;
  std::string_view label;
};

// The two tables hold 63 and 19 distinct codes with none in common, so the map built from them has
// 82 entries; code 10 has no label.
constexpr std::array<Named, 63> namedKeys = {{
    {0, "A"},       {1, "S"},       {2, "D"},     {3, "F"},    {4, "H"},     {5, "G"},      {6, "Z"},
    {7, "X"},       {8, "C"},       {9, "V"},     {11, "B"},   {12, "Q"},    {13, "W"},     {14, "E"},
    {15, "R"},      {16, "Y"},      {17, "T"},    {18, "1"},   {19, "2"},    {20, "3"},     {21, "4"},
    {22, "6"},      {23, "5"},      {24, "="},    {25, "9"},   {26, "7"},    {27, "-"},     {28, "8"},
    {29, "0"},      {30, "]"},      {31, "O"},    {32, "U"},   {33, "["},    {34, "I"},     {35, "P"},
    {37, "L"},      {38, "J"},      {39, "'"},    {40, "K"},   {41, ";"},    {42, "\\"},    {43, ","},
    {44, "/"},      {45, "N"},      {46, "M"},    {47, "."},   {50, "`"},    {49, "Space"}, {36, "↩"},
    {53, "Esc"},    {51, "⌫"},      {48, "⇥"},    {117, "⌦"},  {76, "⌤"},    {123, "←"},    {124, "→"},
    {125, "↓"},     {126, "↑"},     {115, "↖"},   {119, "↘"},  {116, "⇞"},   {121, "⇟"},    {114, "Help"},
}};

// Function-key codes are scattered (F17 is 64, F1 is 122), so `isFunctionKey` tests the label and
// not a code range.
constexpr std::array<Named, 19> functionKeys = {{
    {122, "F1"},  {120, "F2"},  {99, "F3"},   {118, "F4"},  {96, "F5"},   {97, "F6"},  {98, "F7"},
    {100, "F8"},  {101, "F9"},  {109, "F10"}, {103, "F11"}, {111, "F12"}, {105, "F13"}, {107, "F14"},
    {113, "F15"}, {106, "F16"}, {64, "F17"},  {79, "F18"},  {80, "F19"},
}};

// Accepted besides the labels; all lower case.
constexpr std::array<Named, 28> aliasTable = {{
    {49, "space"},         {49, "spc"},    {36, "return"},   {36, "enter"},  {36, "↩"},        {36, "⏎"},
    {53, "esc"},           {53, "escape"}, {53, "⎋"},        {51, "delete"}, {51, "backspace"}, {51, "⌫"},
    {48, "tab"},           {48, "⇥"},      {117, "forwarddelete"}, {117, "⌦"}, {123, "left"},  {123, "←"},
    {124, "right"},        {124, "→"},     {126, "up"},      {126, "↑"},     {125, "down"},    {125, "↓"},
    {115, "home"},         {119, "end"},   {116, "pageup"},  {121, "pagedown"},
}};

// Every name `code` knows, lower-cased, built once: the aliases first, so
// that they win over a label spelled alike.
const std::unordered_map<std::string, std::uint16_t>& namesToCodes() {
  // A function-local static, so the map is built once, on the first call to `code`.
  static const std::unordered_map<std::string, std::uint16_t> names = [] {
    std::unordered_map<std::string, std::uint16_t> built;
    // `emplace` never replaces an existing key, which is how the aliases, inserted first, keep a
    // name that a label also lower-cases to.
    for (const Named& alias : aliasTable) built.emplace(alias.label, alias.code);
    // Labels are stored lower-cased and `code` lower-cases its argument, so "F5", "f5" and "k" are
    // all found.
    for (const auto& [code, label] : labels()) built.emplace(UnicodeText::lowercased(label), code);
    return built;
  }();
  return names;
}

}  // namespace

const std::map<std::uint16_t, std::string_view>& labels() {
  // The views point at string literals in the constant tables, so they stay valid for the whole
  // run.
  static const std::map<std::uint16_t, std::string_view> built = [] {
    std::map<std::uint16_t, std::string_view> map;
    for (const Named& key : namedKeys) map.emplace(key.code, key.label);
    for (const Named& key : functionKeys) map.emplace(key.code, key.label);
    return map;
  }();
  return built;
}

std::string label(std::int64_t code) {
  // The range test comes before the cast so that, for example, 65536 is not wrapped to 0 and shown
  // as "A"; it gives "Key 65536".
  if (code >= 0 && code <= std::numeric_limits<std::uint16_t>::max()) {
    const auto& all = labels();
    if (const auto found = all.find(static_cast<std::uint16_t>(code)); found != all.end()) {
      return std::string(found->second);
    }
  }
  // Codes with no entry also land here, e.g. 10 gives "Key 10".
  return "Key " + std::to_string(code);
}

std::optional<std::uint16_t> code(std::string_view name) {
  const auto& names = namesToCodes();
  // For example "Enter" becomes "enter", an alias for 36; an unknown name gives none.
  if (const auto found = names.find(UnicodeText::lowercased(name)); found != names.end()) return found->second;
  return std::nullopt;
}

bool isFunctionKey(std::int64_t code) {
  // "F12" passes; "Esc" fails the digit test, and an unlabelled code gives "Key …", which does not
  // start with 'F'.
  const std::string text = label(code);
  return text.size() > 1 && text[0] == 'F' &&
         std::all_of(text.begin() + 1, text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace Kestrel::KeyCode
