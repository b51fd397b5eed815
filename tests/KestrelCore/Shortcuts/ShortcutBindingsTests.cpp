/*
 * Checks the shortcut model against fixed tables: the ordered list of actions with raw names,
 * titles, scopes and default combinations, the list of combinations the platform already uses, and
 * ShortcutBindings, which stores only departures from the defaults as overrides and clearings.
 * Each test builds bindings fresh or through set, reset and resetAll. It then reads them back
 * through combo, display, tooltip, check, conflicts and action, or round-trips them through
 * encoded and decode. Combinations are written in their printed form and turned into KeyCombo
 * values by parsed.
 */
#include "KestrelCore/Shortcuts/ShortcutBindings.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "KestrelCore/Shortcuts/ShortcutAction.hpp"
#include "KestrelCore/Shortcuts/SystemShortcuts.hpp"
#include "KestrelProtocol/Support/EnumText.hpp"

namespace Kestrel::ShortcutBindingsTests {
namespace {

using A = ShortcutAction;

// Records a failure for text that does not parse but still returns an empty KeyCombo, so the test
// goes on and reports the later mismatches too.
KeyCombo parsed(std::string_view text) {
  const auto combo = KeyCombo::parse(text);
  EXPECT_TRUE(combo) << text;
  return combo.value_or(KeyCombo{});
}

// Rows are compared with ShortcutActions::allCases by index, so the table's order is the listing
// order; a new action needs its row at the same position.
TEST(ShortcutAction, ListsTheActionsInOrderWithTitlesScopesAndDefaults) {
  struct Row {
    A action;
    std::string_view raw;
    std::string_view title;
    ShortcutScope scope;
    // Empty for actions without a default, such as sendClipboardOnly and the fixed
    // pickConversation.
    std::optional<KeyCombo> defaultCombo;
    // What settings print: the combination read back, or the fixed keys.
    std::string_view printed;
  };
  const auto g = ShortcutScope::global;
  const auto w = ShortcutScope::window;
  // Key codes and bits as a second spelling of the printed form.
  const std::vector<Row> rows = {
      {A::circleOnScreen, "circleOnScreen", "Circle on screen", g, KeyCombo{49, KeyModifiers(2)}, "⌥Space"},
      {A::clipLast30, "clipLast30", "Clip the last 30 seconds", g, KeyCombo{8, KeyModifiers(6)}, "⌥⇧C"},
      {A::toggleRecording, "toggleRecording", "Start or stop recording", g, KeyCombo{15, KeyModifiers(6)}, "⌥⇧R"},
      {A::openMenu, "openMenu", "Open the QUIBO menu", g, KeyCombo{3, KeyModifiers(6)}, "⌥⇧F"},
      {A::sendClipboardOnly, "sendClipboardOnly", "Send to clipboard only", g, std::nullopt, ""},
      {A::toggleVoice, "toggleVoice", "Turn hands-free on or off", g, KeyCombo{9, KeyModifiers(6)}, "⌥⇧V"},
      {A::playPause, "playPause", "Play or pause", w, KeyCombo{49, KeyModifiers(0)}, "Space"},
      {A::frameBack, "frameBack", "Back one frame", w, KeyCombo{123, KeyModifiers(0)}, "←"},
      {A::frameForward, "frameForward", "Forward one frame", w, KeyCombo{124, KeyModifiers(0)}, "→"},
      {A::secondBack, "secondBack", "Back 1 second", w, KeyCombo{123, KeyModifiers(4)}, "⇧←"},
      {A::secondForward, "secondForward", "Forward 1 second", w, KeyCombo{124, KeyModifiers(4)}, "⇧→"},
      {A::nextEvent, "nextEvent", "Jump to the next event", w, KeyCombo{45, KeyModifiers(0)}, "N"},
      {A::undoCircle, "undoCircle", "Undo last circle", w, KeyCombo{6, KeyModifiers(8)}, "⌘Z"},
      {A::deleteCircle, "deleteCircle", "Delete circle (in an empty note)", w, KeyCombo{51, KeyModifiers(0)}, "⌫"},
      {A::send, "send", "Send", w, KeyCombo{36, KeyModifiers(8)}, "⌘↩"},
      {A::pickConversation, "pickConversation", "Pick a conversation", w, std::nullopt, "1-9"},
      {A::cancel, "cancel", "Cancel", w, KeyCombo{53, KeyModifiers(0)}, "Esc"},
  };
  // Asserted rather than expected, so the loop never indexes allCases past its end.
  ASSERT_EQ(ShortcutActions::allCases.size(), rows.size());
  const ShortcutBindings fresh;
  std::vector<A> globals;
  std::vector<A> inWindow;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Row& row = rows[i];
    EXPECT_EQ(ShortcutActions::allCases[i], row.action) << row.raw;
    EXPECT_EQ(rawValue(row.action), row.raw);
    EXPECT_EQ(fromRawValue<A>(row.raw), row.action);
    EXPECT_EQ(title(row.action), row.title) << row.raw;
    EXPECT_EQ(scope(row.action), row.scope) << row.raw;
    EXPECT_EQ(defaultCombo(row.action), row.defaultCombo) << row.raw;
    // A fresh ShortcutBindings displays each default; an action with no combination displays an
    // empty string, while pickConversation displays its fixed keys although it has no combination.
    EXPECT_EQ(fresh.display(row.action), row.printed) << row.raw;
    EXPECT_EQ(isFixed(row.action), row.action == A::pickConversation) << row.raw;
    // Ties display to parse: printed "⌥⇧C" must read back as key code 8 with bits 6. Rows without
    // a default are skipped, since "" and "1-9" are not combinations.
    if (row.defaultCombo) {
      EXPECT_EQ(KeyCombo::parse(row.printed), row.defaultCombo) << row.printed;
    }
    (row.scope == g ? globals : inWindow).push_back(row.action);
  }
  // The two scope lists must be allCases split by scope, with the order kept.
  EXPECT_EQ(std::vector<A>(ShortcutActions::globals.begin(), ShortcutActions::globals.end()), globals);
  EXPECT_EQ(std::vector<A>(ShortcutActions::inWindow.begin(), ShortcutActions::inWindow.end()), inWindow);
  EXPECT_EQ(fixedDisplay(A::pickConversation), "1-9");
  EXPECT_EQ(fixedDisplay(A::send), std::nullopt);
  // Raw names match case-sensitively: "Send" is rejected though "send" is valid.
  EXPECT_EQ(fromRawValue<A>("Send"), std::nullopt);
  EXPECT_EQ(rawValue(ShortcutScope::window), "window");
}

// Each entry of SystemShortcuts::known is checked four ways: its stored combination, parsing its
// printed text, display back to that text, and lookup by name. The bits add up: ⌘Space is 8 and
// ⌥⌘Space is 10, so ⌥ adds 2, as ⌥Space's 2 in the action table shows; ⇧⌘3 is 12, so ⇧ adds 4.
TEST(SystemShortcuts, KnowsMacOSCombinationsInOrder) {
  struct Row {
    std::string_view printed;
    std::int64_t keyCode;
    std::int64_t bits;
    // Names may repeat: two rows read "screenshots" and two read "switching Spaces".
    std::string_view name;
  };
  const std::vector<Row> rows = {
      {"⌘Space", 49, 8, "Spotlight"},
      {"⌃Space", 49, 1, "switching input sources"},
      {"⌥⌘Space", 49, 10, "a Finder search window"},
      {"⌘⇥", 48, 8, "the app switcher"},
      {"⌘Q", 12, 8, "Quit"},
      {"⌘W", 13, 8, "Close Window"},
      {"⌘H", 4, 8, "Hide"},
      {"⌘M", 46, 8, "Minimize"},
      {"⌘,", 43, 8, "Settings"},
      {"⌘C", 8, 8, "Copy"},
      {"⌘V", 9, 8, "Paste"},
      {"⌘X", 7, 8, "Cut"},
      {"⌘A", 0, 8, "Select All"},
      {"⇧⌘3", 20, 12, "screenshots"},
      {"⇧⌘4", 21, 12, "screenshots"},
      {"⇧⌘5", 23, 12, "screenshots and recording"},
      {"⌥⌘Esc", 53, 10, "Force Quit"},
      {"⌃⌘Q", 12, 9, "Lock Screen"},
      {"⌃↑", 126, 1, "Mission Control"},
      {"⌃↓", 125, 1, "App Exposé"},
      {"⌃←", 123, 1, "switching Spaces"},
      {"⌃→", 124, 1, "switching Spaces"},
      {"⌃⌘F", 3, 9, "full screen"},
      {"⌃⌘Space", 49, 9, "the emoji picker"},
  };
  ASSERT_EQ(SystemShortcuts::known.size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Row& row = rows[i];
    const KeyCombo combo{row.keyCode, KeyModifiers(row.bits)};
    EXPECT_EQ(SystemShortcuts::known[i].combo, combo) << row.printed;
    EXPECT_EQ(SystemShortcuts::known[i].name, row.name) << row.printed;
    EXPECT_EQ(KeyCombo::parse(row.printed), combo) << row.printed;
    // Display writes modifiers in a fixed order, ⌃, ⌥, ⇧, ⌘, as in ⌃⌘Q and ⇧⌘3.
    EXPECT_EQ(combo.display(), row.printed);
    EXPECT_EQ(SystemShortcuts::name(combo), row.name) << row.printed;
  }
  // Combinations outside the table name nothing, including the defaults ⌘Z of undoCircle and
  // ⌥Space of circleOnScreen.
  EXPECT_EQ(SystemShortcuts::name(parsed("⌘Z")), std::nullopt);
  EXPECT_EQ(SystemShortcuts::name(parsed("⌥Space")), std::nullopt);
}

TEST(ShortcutBindings, FreshBindingsShowTheDefaults) {
  const ShortcutBindings fresh;
  EXPECT_TRUE(fresh.isAllDefault());
  EXPECT_EQ(fresh.combo(A::clipLast30), parsed("⌥⇧C"));
  EXPECT_EQ(fresh.combo(A::sendClipboardOnly), std::nullopt);
  EXPECT_EQ(fresh.combo(A::pickConversation), std::nullopt);
  // A tooltip appends the displayed keys in parentheses; with an empty display, as for
  // sendClipboardOnly, the title stays bare, and the fixed keys of pickConversation are shown.
  EXPECT_EQ(fresh.tooltip("Clip", A::clipLast30), "Clip (⌥⇧C)");
  EXPECT_EQ(fresh.tooltip("Copy only", A::sendClipboardOnly), "Copy only");
  EXPECT_EQ(fresh.tooltip("Pick", A::pickConversation), "Pick (1-9)");
}

TEST(ShortcutBindings, SetLeavesNoTraceOfDefaultsAndResetRestoresThem) {
  ShortcutBindings bindings;
  // Setting an action to its own default stores nothing, so the bindings still count as all
  // default.
  bindings.set(parsed("⌥⇧C"), A::clipLast30);
  EXPECT_TRUE(bindings.isAllDefault());

  // Clearing an action that has a default stores a clearing: no combination, an empty display, and
  // isDefault false for that action only.
  bindings.set(std::nullopt, A::clipLast30);
  EXPECT_EQ(bindings.combo(A::clipLast30), std::nullopt);
  EXPECT_EQ(bindings.display(A::clipLast30), "");
  EXPECT_FALSE(bindings.isDefault(A::clipLast30));
  EXPECT_TRUE(bindings.isDefault(A::toggleVoice));
  // reset drops whatever was stored for the one action.
  bindings.reset(A::clipLast30);
  EXPECT_EQ(bindings.combo(A::clipLast30), parsed("⌥⇧C"));
  EXPECT_TRUE(bindings.isAllDefault());

  // An override replaces a clearing, and setting the default again drops it.
  bindings.set(std::nullopt, A::toggleRecording);
  // cleared is public; its size of zero shows the override took the clearing's place rather than
  // sitting beside it.
  bindings.set(parsed("⌃⌥R"), A::toggleRecording);
  EXPECT_EQ(bindings.cleared.size(), 0u);
  EXPECT_EQ(bindings.display(A::toggleRecording), "⌃⌥R");
  bindings.set(parsed("⌥⇧R"), A::toggleRecording);
  EXPECT_TRUE(bindings.isAllDefault());

  // Without a default there is nothing to clear, and any combination is kept.
  bindings.set(std::nullopt, A::sendClipboardOnly);
  EXPECT_TRUE(bindings.isAllDefault());
  bindings.set(parsed("⌃⌥K"), A::sendClipboardOnly);
  EXPECT_EQ(bindings.combo(A::sendClipboardOnly), parsed("⌃⌥K"));
  bindings.set(std::nullopt, A::sendClipboardOnly);
  EXPECT_TRUE(bindings.isAllDefault());

  // Setting and then clearing the fixed pickConversation must leave the bindings equal to this
  // copy.
  const ShortcutBindings before = bindings;
  bindings.set(parsed("⌘P"), A::pickConversation);
  bindings.set(std::nullopt, A::pickConversation);
  EXPECT_EQ(bindings, before);

  bindings.set(parsed("⌃⌥R"), A::toggleRecording);
  bindings.set(std::nullopt, A::cancel);
  bindings.resetAll();
  EXPECT_TRUE(bindings.isAllDefault());
}

// Rules apply in this order. A global action needs ⌘, ⌥ or ⌃ unless the key is a function key.
// Next, the combination must not be another action's current one, in either scope, and a bare
// digit, minus or equals is taken by pickConversation. Next, a platform combination gives a
// warning naming its use; otherwise the result is ok. Window actions may use bare keys, since "5"
// for nextEvent reaches the conflict rule.
TEST(ShortcutBindings, ChecksARecordedCombinationByTheRulesInOrder) {
  struct Case {
    const char* name;
    std::string_view combo;
    A action;
    ShortcutCheck verdict;
    std::optional<std::string> message;
  };
  const std::string needsModifier = "Add ⌘, ⌥ or ⌃ so it doesn't fire while you type.";
  const std::vector<Case> cases = {
      {"a bare key for a global action", "k", A::circleOnScreen, ShortcutCheck::needsModifier(), needsModifier},
      {"shift alone is not enough", "⇧K", A::circleOnScreen, ShortcutCheck::needsModifier(), needsModifier},
      {"a function key needs nothing", "F5", A::circleOnScreen, ShortcutCheck::ok(), std::nullopt},
      {"the modifier rule comes before conflicts", "⇧→", A::toggleVoice, ShortcutCheck::needsModifier(),
       needsModifier},
      {"another action's default", "⌥⇧C", A::toggleVoice, ShortcutCheck::conflict(A::clipLast30),
       "Already used for \"Clip the last 30 seconds\". Pick another, or change that one first."},
      {"its own combination is no conflict", "⌥⇧C", A::clipLast30, ShortcutCheck::ok(), std::nullopt},
      {"scopes are not weighed", "⌘Z", A::clipLast30, ShortcutCheck::conflict(A::undoCircle),
       "Already used for \"Undo last circle\". Pick another, or change that one first."},
      {"a global action's combination, from the window", "⌥Space", A::nextEvent,
       ShortcutCheck::conflict(A::circleOnScreen),
       "Already used for \"Circle on screen\". Pick another, or change that one first."},
      {"a bare number key in the window", "5", A::nextEvent, ShortcutCheck::conflict(A::pickConversation),
       "Already used for \"Pick a conversation\". Pick another, or change that one first."},
      {"the minus key is on the number row", "-", A::frameBack, ShortcutCheck::conflict(A::pickConversation),
       "Already used for \"Pick a conversation\". Pick another, or change that one first."},
      {"so is the equals key", "=", A::frameBack, ShortcutCheck::conflict(A::pickConversation),
       "Already used for \"Pick a conversation\". Pick another, or change that one first."},
      {"a modifier leaves the number row free", "⇧5", A::nextEvent, ShortcutCheck::ok(), std::nullopt},
      {"the row is only the window's", "⌥5", A::clipLast30, ShortcutCheck::ok(), std::nullopt},
      {"macOS's own", "⌘Space", A::circleOnScreen, ShortcutCheck::system("Spotlight"),
       "macOS uses this for Spotlight. It'll work, but Spotlight won't."},
      {"macOS's own in the window", "⌃↑", A::frameForward, ShortcutCheck::system("Mission Control"),
       "macOS uses this for Mission Control. It'll work, but Mission Control won't."},
      {"a free combination", "⌃⌥K", A::openMenu, ShortcutCheck::ok(), std::nullopt},
  };
  const ShortcutBindings fresh;
  for (const Case& c : cases) {
    const ShortcutCheck verdict = fresh.check(parsed(c.combo), c.action);
    EXPECT_EQ(verdict, c.verdict) << c.name;
    EXPECT_EQ(verdict.message(), c.message) << c.name;
    // Only conflict and needsModifier block saving; a platform warning lets the combination be
    // saved.
    const bool blocks = c.verdict.kind == ShortcutCheck::Kind::conflict ||
                        c.verdict.kind == ShortcutCheck::Kind::needsModifier;
    EXPECT_EQ(verdict.blocksSaving(), blocks) << c.name;
  }

  // Once the holder lets go, the same check goes on to the later rules.
  ShortcutBindings cleared;
  // With clipLast30 cleared, its default ⌥⇧C is free for another action.
  cleared.set(std::nullopt, A::clipLast30);
  EXPECT_EQ(cleared.check(parsed("⌥⇧C"), A::toggleVoice), ShortcutCheck::ok());
  // Once openMenu holds ⌘Space, the conflict rule answers before the platform one.
  cleared.set(parsed("⌘Space"), A::openMenu);
  EXPECT_EQ(cleared.check(parsed("⌘Space"), A::circleOnScreen), ShortcutCheck::conflict(A::openMenu));
}

TEST(ShortcutBindings, ListsConflictsAndFindsTheActionOfAScope) {
  ShortcutBindings bindings;
  EXPECT_TRUE(bindings.conflicts().empty());
  bindings.set(parsed("⌘Z"), A::playPause);
  using Pairs = std::vector<std::pair<A, A>>;
  // A pair lists the action earlier in allCases first: playPause comes before undoCircle.
  EXPECT_EQ(bindings.conflicts(), (Pairs{{A::playPause, A::undoCircle}}));

  // Every later holder pairs with each earlier one, across scopes.
  bindings.set(parsed("⌘Z"), A::clipLast30);
  // Three holders of ⌘Z give three pairs, one for each two holders, sorted by first and then
  // second action.
  EXPECT_EQ(bindings.conflicts(),
            (Pairs{{A::clipLast30, A::playPause}, {A::clipLast30, A::undoCircle}, {A::playPause, A::undoCircle}}));
  // Actions without a combination do not conflict with one another.
  bindings.resetAll();
  bindings.set(std::nullopt, A::cancel);
  bindings.set(std::nullopt, A::send);
  EXPECT_TRUE(bindings.conflicts().empty());

  const ShortcutBindings fresh;
  EXPECT_EQ(fresh.action(parsed("⌥Space"), ShortcutScope::global), A::circleOnScreen);
  // Lookup is limited to the given scope: ⌥Space belongs to a global action, so the window finds
  // nothing.
  EXPECT_EQ(fresh.action(parsed("⌥Space"), ShortcutScope::window), std::nullopt);
  EXPECT_EQ(fresh.action(parsed("Space"), ShortcutScope::window), A::playPause);
  // The fixed number keys of pickConversation are not returned, though check treats them as taken.
  EXPECT_EQ(fresh.action(parsed("1"), ShortcutScope::window), std::nullopt);
  bindings.resetAll();
  bindings.set(parsed("⌘Z"), A::playPause);
  // undoCircle also holds ⌘Z here; playPause wins as the earlier of the two.
  EXPECT_EQ(bindings.action(parsed("⌘Z"), ShortcutScope::window), A::playPause);  // the first in order
  // playPause has left Space, so nothing in the window holds it.
  EXPECT_EQ(bindings.action(parsed("Space"), ShortcutScope::window), std::nullopt);
}

// Any input that is not a complete, well-typed object decodes to the defaults; the last input
// shows that trailing text drops the whole input, since its valid clearing of toggleVoice is not
// kept.
TEST(ShortcutBindings, DecodingNeverFailsAndTakesUnknownNames) {
  EXPECT_EQ(ShortcutBindings::decode(std::nullopt), ShortcutBindings());
  for (std::string_view data :
       {"", "{}", "not json", "[]", "null", R"({"overrides":{}})", R"({"cleared":[]})",
        R"({"overrides":[],"cleared":[]})", R"({"overrides":{},"cleared":{}})", R"({"overrides":{},"cleared":[1]})",
        R"({"overrides":{"clipLast30":{"keyCode":8}},"cleared":[]})",
        R"({"overrides":{"clipLast30":{"keyCode":70000,"modifiers":0}},"cleared":[]})",
        R"({"overrides":{},"cleared":["toggleVoice"]} trailing)"}) {
    EXPECT_EQ(ShortcutBindings::decode(data), ShortcutBindings()) << data;
  }
  // 600 nested arrays must decode to the defaults without failing.
  const std::string deep = std::string(600, '[') + std::string(600, ']');
  EXPECT_EQ(ShortcutBindings::decode(deep), ShortcutBindings());

  // Bits 3 read as ⌃⌥, the 1 of ⌃Space plus the 2 of ⌥; actions not listed keep their defaults.
  const ShortcutBindings example = ShortcutBindings::decode(
      R"({"overrides":{"clipLast30":{"keyCode":8,"modifiers":3}},"cleared":["toggleVoice"]})");
  EXPECT_EQ(example.combo(A::clipLast30), parsed("⌃⌥C"));
  EXPECT_EQ(example.combo(A::toggleVoice), std::nullopt);
  EXPECT_EQ(example.combo(A::openMenu), parsed("⌥⇧F"));

  // Names of actions this build does not know are kept, and count.
  const ShortcutBindings unknown = ShortcutBindings::decode(
      R"({"cleared":["rewind"],"overrides":{"zoom":{"keyCode":6,"modifiers":1}}})");
  // Unknown names make the bindings not all default, yet every known action stays default, nothing
  // conflicts, and the names survive encoding.
  EXPECT_FALSE(unknown.isAllDefault());
  EXPECT_TRUE(unknown.conflicts().empty());
  for (A action : ShortcutActions::allCases) EXPECT_TRUE(unknown.isDefault(action));
  EXPECT_EQ(ShortcutBindings::decode(unknown.encoded()), unknown);
}

TEST(ShortcutBindings, EncodesCompactlyAndReadsBackEqual) {
  // The empty form writes both keys, overrides first; decode above also accepted them in the other
  // order.
  EXPECT_EQ(ShortcutBindings().encoded(), R"({"overrides":{},"cleared":[]})");

  ShortcutBindings bindings;
  bindings.set(parsed("⌃⌥C"), A::clipLast30);
  bindings.set(std::nullopt, A::toggleVoice);
  bindings.set(std::nullopt, A::cancel);
  bindings.set(parsed("⌘/"), A::sendClipboardOnly);
  const auto data = bindings.encoded();
  ASSERT_TRUE(data);
  EXPECT_EQ(data->find('\n'), std::string::npos);
  EXPECT_EQ(ShortcutBindings::decode(data), bindings);

  // A combination with no key code of the platform has no JSON form.
  ShortcutBindings broken;
  // overrides is keyed by raw name; a negative key code makes encoded return nullopt.
  broken.overrides.emplace("clipLast30", KeyCombo{-5, {}});
  EXPECT_EQ(broken.encoded(), std::nullopt);
}

}  // namespace
}  // namespace Kestrel::ShortcutBindingsTests
