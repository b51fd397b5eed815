/*
 * Keeps the user's changes to the default shortcuts and answers questions about them. `combo`
 * checks `cleared`, then `overrides`, then the default; display, tooltips, checks, conflicts and
 * lookups by key all go through it. `set` resets the action first, so it never leaves an action
 * both cleared and overridden. `encoded` and `decode` convert through `BindingsDocument`, whose
 * map and list become the struct's map and set.
 */
#include "KestrelCore/Shortcuts/ShortcutBindings.hpp"

#include "KestrelCore/Shortcuts/KeyCode.hpp"
#include "KestrelCore/Shortcuts/SystemShortcuts.hpp"
#include "KestrelProtocol/Internal/RecordCoding.hpp"
#include "KestrelProtocol/Support/KestrelJSON.hpp"

namespace Kestrel {
namespace {

// The stored form; both keys are required.
struct BindingsDocument {
  std::map<std::string, KeyCombo> overrides;
  // A list when stored; decoding into a set drops repeated names.
  std::vector<std::string> cleared;

  KESTREL_CODED(BindingsDocument)
};

// The number row: 1, 2, 3, 4, 6, 5, =, 9, 7, -, 8, 0.
constexpr std::int64_t firstNumberRowCode = 18;
// Codes 18 to 29 are the twelve number-row keys, so a window action with a bare "=" or "-" is
// blocked as well as the digits.
constexpr std::int64_t lastNumberRowCode = 29;

}  // namespace

KESTREL_DEFINE_RECORD_CODING(BindingsDocument, KESTREL_FIELD(overrides), KESTREL_FIELD(cleared))

std::optional<KeyCombo> ShortcutBindings::combo(ShortcutAction action) const {
  const std::string_view name = rawValue(action);
  // `cleared` is tested first, so data that holds both a clearing and an override for one action
  // leaves it with no combination.
  if (cleared.contains(name)) return std::nullopt;
  if (const auto found = overrides.find(name); found != overrides.end()) return found->second;
  return defaultCombo(action);
}

std::string ShortcutBindings::display(ShortcutAction action) const {
  // Tested before the bindings, so picking a conversation shows "1-9" whatever is stored.
  if (const auto fixed = fixedDisplay(action)) return std::string(*fixed);
  const auto effective = combo(action);
  return effective ? effective->display() : std::string();
}

std::string ShortcutBindings::tooltip(std::string_view text, ShortcutAction action) const {
  const std::string shown = display(action);
  if (shown.empty()) return std::string(text);
  return std::string(text) + " (" + shown + ")";
}

bool ShortcutBindings::isDefault(ShortcutAction action) const {
  const std::string_view name = rawValue(action);
  return !overrides.contains(name) && !cleared.contains(name);
}

void ShortcutBindings::set(std::optional<KeyCombo> chosen, ShortcutAction action) {
  if (isFixed(action)) return;
  // Starting clean means a new choice also removes an earlier clearing or override.
  reset(action);
  const std::string name(rawValue(action));
  if (!chosen) {
    // Without a default there is nothing to clear.
    if (action != ShortcutAction::sendClipboardOnly) cleared.insert(name);
    return;
  }
  const auto fallback = defaultCombo(action);
  // A choice equal to the default stores nothing, so setting clipping to ⌥⇧C again makes
  // `isDefault` true; an action with no default stores any choice.
  if (!fallback || *fallback != *chosen) overrides.insert_or_assign(name, *chosen);
}

void ShortcutBindings::reset(ShortcutAction action) {
  const std::string_view name = rawValue(action);
  if (const auto found = overrides.find(name); found != overrides.end()) overrides.erase(found);
  if (const auto found = cleared.find(name); found != cleared.end()) cleared.erase(found);
}

void ShortcutBindings::resetAll() {
  overrides.clear();
  cleared.clear();
}

ShortcutCheck ShortcutBindings::check(const KeyCombo& recorded, ShortcutAction action) const {
  // Shift is left out, so ⇧A for a global action needs a modifier, while a bare F5 passes.
  const KeyModifiers typingSafe{KeyModifiers::control, KeyModifiers::option, KeyModifiers::command};
  if (scope(action) == ShortcutScope::global && recorded.modifiers.intersection(typingSafe).isEmpty() &&
      !KeyCode::isFunctionKey(recorded.keyCode)) {
    return ShortcutCheck::needsModifier();
  }
  for (ShortcutAction other : ShortcutActions::allCases) {
    // A cleared action's none never equals a combination; only the first clash in case order is
    // reported.
    if (other != action && combo(other) == recorded) return ShortcutCheck::conflict(other);
  }
  // A bare "1" (18) for a window action reports picking a conversation.
  if (scope(action) == ShortcutScope::window && recorded.modifiers.isEmpty() && recorded.keyCode >= firstNumberRowCode &&
      recorded.keyCode <= lastNumberRowCode) {
    return ShortcutCheck::conflict(ShortcutAction::pickConversation);
  }
  // Checked last, so any blocking result wins over this warning.
  if (const auto name = SystemShortcuts::name(recorded)) return ShortcutCheck::system(std::string(*name));
  return ShortcutCheck::ok();
}

std::vector<std::pair<ShortcutAction, ShortcutAction>> ShortcutBindings::conflicts() const {
  std::array<std::optional<KeyCombo>, ShortcutActions::allCases.size()> effective;
  // Each effective combination is worked out once before the pairwise comparison.
  for (std::size_t i = 0; i < effective.size(); ++i) effective[i] = combo(ShortcutActions::allCases[i]);
  std::vector<std::pair<ShortcutAction, ShortcutAction>> pairs;
  for (std::size_t i = 0; i < effective.size(); ++i) {
    if (!effective[i]) continue;
    for (std::size_t j = i + 1; j < effective.size(); ++j) {
      // Three actions sharing one combination give three pairs.
      if (effective[j] == effective[i]) pairs.emplace_back(ShortcutActions::allCases[i], ShortcutActions::allCases[j]);
    }
  }
  return pairs;
}

std::optional<ShortcutAction> ShortcutBindings::action(const KeyCombo& pressed, ShortcutScope scope) const {
  for (ShortcutAction candidate : ShortcutActions::allCases) {
    // Actions of the other scope and cleared actions are never returned; the earliest match in
    // case order wins.
    if (Kestrel::scope(candidate) == scope && combo(candidate) == pressed) return candidate;
  }
  return std::nullopt;
}

std::optional<std::string> ShortcutBindings::encoded() const {
  // The set is copied in its sorted order, so "cleared" is written sorted.
  const BindingsDocument document{{overrides.begin(), overrides.end()}, {cleared.begin(), cleared.end()}};
  try {
    return KestrelJSON::encoder(false).encode(document);
  } catch (const EncodingError&) {
    // A combination that `codingProblem` refuses ends here instead of reaching the host.
    return std::nullopt;
  }
}

ShortcutBindings ShortcutBindings::decode(std::optional<std::string_view> data) {
  if (!data) return {};
  try {
    // Any decoding failure, whether bad JSON or a missing key, falls to the empty bindings below.
    BindingsDocument document = KestrelJSON::decoder().decode<BindingsDocument>(*data);
    return ShortcutBindings{{std::make_move_iterator(document.overrides.begin()),
                             std::make_move_iterator(document.overrides.end())},
                            {std::make_move_iterator(document.cleared.begin()),
                             std::make_move_iterator(document.cleared.end())}};
  } catch (const DecodingError&) {
    return {};
  }
}

}  // namespace Kestrel
