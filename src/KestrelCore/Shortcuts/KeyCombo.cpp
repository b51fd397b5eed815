/*
 * Defines KeyCombo's coding, its display forms and its parser. `display` and `keycaps` both take
 * the modifier symbols in the order ⌃⌥⇧⌘ and finish with `KeyCode::label`. `parse` first takes
 * leading modifier symbols one grapheme at a time, then cuts the rest into words at "+" and "-".
 * Every word but the last must be a modifier word, and the last must be a name `KeyCode::code`
 * knows.
 */
#include "KestrelCore/Shortcuts/KeyCombo.hpp"

#include <array>
#include <limits>

#include "KestrelCore/Shortcuts/KeyCode.hpp"
#include "KestrelProtocol/Internal/RecordCoding.hpp"
#include "KestrelProtocol/Support/UnicodeText.hpp"

namespace Kestrel {

// The JSON form carries exactly these two fields.
KESTREL_DEFINE_RECORD(KeyCombo, KESTREL_FIELD(keyCode), KESTREL_FIELD(modifiers))

namespace {

struct ModifierName {
  std::string_view name;
  KeyModifiers member;
};

// Same order as `KeyModifiers::symbols`, so keycaps match the displayed text.
constexpr std::array<ModifierName, 4> modifierSymbols = {{
    {"⌃", KeyModifiers::control},
    {"⌥", KeyModifiers::option},
    {"⇧", KeyModifiers::shift},
    {"⌘", KeyModifiers::command},
}};

// Matched after lower-casing, so "Cmd" and "ALT" work; "alt" is a second name for option.
constexpr std::array<ModifierName, 8> modifierWords = {{
    {"ctrl", KeyModifiers::control},
    {"control", KeyModifiers::control},
    {"opt", KeyModifiers::option},
    {"option", KeyModifiers::option},
    {"alt", KeyModifiers::option},
    {"shift", KeyModifiers::shift},
    {"cmd", KeyModifiers::command},
    {"command", KeyModifiers::command},
}};

template <std::size_t N>
std::optional<KeyModifiers> modifierNamed(const std::array<ModifierName, N>& table, std::string_view name) {
  for (const ModifierName& entry : table) {
    if (entry.name == name) return entry.member;
  }
  return std::nullopt;
}

// Whole-cluster comparison: a "+" carrying a combining mark is a different cluster and does not
// split.
bool isWordSeparator(std::string_view cluster) { return cluster == "+" || cluster == "-"; }

}  // namespace

std::optional<std::string> KeyCombo::codingProblem(const KeyCombo& combo) {
  // Both a negative code and one above 65535, such as 70000, get a message.
  if (combo.keyCode >= 0 && combo.keyCode <= std::numeric_limits<std::uint16_t>::max()) return std::nullopt;
  return "Key code " + std::to_string(combo.keyCode) + " is not a 16-bit key code.";
}

std::string KeyCombo::keyLabel() const { return KeyCode::label(keyCode); }

std::string KeyCombo::display() const { return modifiers.symbols() + keyLabel(); }

std::vector<std::string> KeyCombo::keycaps() const {
  // For option and shift with code 8 this gives {"⌥", "⇧", "C"}.
  std::vector<std::string> caps;
  for (const ModifierName& symbol : modifierSymbols) {
    if (modifiers.contains(symbol.member)) caps.emplace_back(symbol.name);
  }
  caps.push_back(keyLabel());
  return caps;
}

std::optional<KeyCombo> KeyCombo::parse(std::string_view text) {
  text = UnicodeText::trimmedBlanks(text);
  if (text.empty()) return std::nullopt;

  // Character by character, so that a symbol or separator carrying a
  // combining mark is not taken for the bare one.
  const std::vector<std::string_view> clusters = UnicodeText::graphemeClusters(text);
  KeyModifiers modifiers;
  std::size_t first = 0;
  // Stops at the first cluster that is no symbol; when every cluster is a symbol (as in "⌘⇧"), no
  // words are collected and the count check below gives none.
  for (; first < clusters.size(); ++first) {
    const auto symbol = modifierNamed(modifierSymbols, clusters[first]);
    if (!symbol) break;
    modifiers.insert(*symbol);
  }

  std::vector<std::string_view> words;
  if (first < clusters.size()) {
    // The clusters are views into `text`, so the rest runs from the first non-symbol cluster to
    // the end of the trimmed text.
    const std::string_view rest(clusters[first].data(), text.data() + text.size() - clusters[first].data());
    // "⌘-" leaves the single cluster "-", the key with code 27; in "cmd+-" the whole "cmd+-"
    // becomes one key name that matches nothing.
    if (clusters.size() - first == 1 || isWordSeparator(clusters.back())) {
      words.push_back(rest);
    } else {
      const char* wordStart = rest.data();
      // Runs one step past the last cluster to close the final word; empty words between doubled
      // separators are dropped, so "cmd++k" gives "cmd" and "k".
      for (std::size_t i = first; i <= clusters.size(); ++i) {
        const char* end = i < clusters.size() ? clusters[i].data() : text.data() + text.size();
        if (i == clusters.size() || isWordSeparator(clusters[i])) {
          if (end != wordStart) words.emplace_back(wordStart, static_cast<std::size_t>(end - wordStart));
          if (i < clusters.size()) wordStart = end + clusters[i].size();
        }
      }
    }
  }

  std::size_t next = 0;
  // All words but the last must be modifiers: "shift+a+b" consumes "shift", stops at "a", and two
  // words remain, so it is refused.
  while (words.size() - next > 1) {
    const auto word = modifierNamed(modifierWords, UnicodeText::lowercased(words[next]));
    if (!word) break;
    modifiers.insert(*word);
    ++next;
  }
  if (words.size() - next != 1) return std::nullopt;
  // "⌘shift+k" reaches this line with command and shift set and the word "k", which is code 40.
  const auto key = KeyCode::code(words[next]);
  if (!key) return std::nullopt;
  // A modifier given twice only sets its bit again, so "⌘cmd+k" is ⌘K.
  return KeyCombo{*key, modifiers};
}

}  // namespace Kestrel
