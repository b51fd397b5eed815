/*
 * Checks how accessibility trees become UI snapshots. clip cleans and cuts text, and semanticRole
 * and valueText turn roles and toggle values into words. draft turns one element and its children
 * into a Draft, dropping repeats and collapsing wrappers. build lays the windows into one numbered
 * tree with frames moved to the snapshot's origin, then gathers a digest of texts, identifiers, a
 * primary element and a page from the regions given. Expected results are spelled out whole, so
 * any change in order, fields or limits shows.
 */
#include "KestrelCore/Snapshots/AXSnapshotBuilder.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "KestrelProtocol/Support/KestrelJSON.hpp"

namespace Kestrel::AXSnapshotBuilderTests {
namespace {

using AXSnapshotBuilder::Built;
using AXSnapshotBuilder::Draft;
using AXSnapshotBuilder::DraftNode;

std::string repeated(std::string_view piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

// The one-character ellipsis that clip appends when it cuts.
const std::string ellipsis = "\u2026";
// Shown for every secure field, empty ones included, whatever the length of the value.
const std::string mask = "\u2022\u2022\u2022\u2022";

// A draft node as one line, for failure messages.
std::string describe(const DraftNode& node) {
  // Missing optionals print as "-".
  std::string text = node.type + " role=" + node.role.value_or("-") + " label=" + node.label.value_or("-") +
                     " text=" + node.text.value_or("-") + " value=" + node.value.value_or("-") +
                     " identifier=" + node.identifier.value_or("-");
  for (const auto& [key, value] : node.props) text += " " + key + "=" + value;
  return text;
}

// Drafts one element at level 1 with only maxText changed in the Conversion; the depth test starts
// its outermost group at 0.
std::optional<Draft> convert(const AXNodeData& element, std::size_t maxText = 200) {
  AXSnapshotBuilder::Conversion conversion;
  conversion.maxText = maxText;
  return AXSnapshotBuilder::draft(element, 1, std::nullopt, conversion);
}

// clip trims the ends, turns inner tabs into spaces, removes invisible characters, and counts the
// ellipsis within the limit: "abcd" at 3 keeps two letters and the ellipsis. The limit counts
// characters as seen, so an e with a combining accent counts once, and text of only invisible
// characters becomes empty.
TEST(AXSnapshotBuilderClip, CleansTrimsAndCuts) {
  struct Case {
    std::string text;
    std::size_t limit;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {" \n a\tb\u200B\u202Ec \u00A0", 10, "a bc"},
      {"abc", 3, "abc"},
      {"abcd", 3, "ab" + ellipsis},
      {"abcd", 1, ellipsis},
      {"e\u0301e\u0301e\u0301", 2, "e\u0301" + ellipsis},  // characters, not code points
      {"\u200B", 5, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(AXSnapshotBuilder::clip(c.text, c.limit), c.expected) << c.text;
}

// A secure subrole overrides the role, matching is case-sensitive, and unknown roles become
// container.
TEST(AXSnapshotBuilderRoles, RoleWords) {
  struct Case {
    std::string role;
    std::optional<std::string> subrole;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"AXButton", "AXSecureTextField", "secureTextField"},
      {"AXDisclosureTriangle", std::nullopt, "button"},
      {"AXSearchField", "AXSearchField", "textField"},
      {"AXSwitch", std::nullopt, "toggle"},
      {"AXLevelIndicator", std::nullopt, "slider"},
      {"AXCell", std::nullopt, "cell"},
      {"AXMenuItem", std::nullopt, "menu"},
      {"AXPopover", std::nullopt, "window"},
      {"AXWebArea", std::nullopt, "webView"},
      {"AXGroup", std::nullopt, "container"},
      {"AXUnknown", std::nullopt, "container"},
      {"axbutton", std::nullopt, "container"},
  };
  for (const Case& c : cases) EXPECT_EQ(AXSnapshotBuilder::semanticRole(c.role, c.subrole), c.expected) << c.role;
}

// The type is the role without its AX prefix, except that AXUnknown and a bare AX become Element;
// a role without the prefix keeps its name as the type but gets the container role word.
TEST(AXSnapshotBuilderDraft, SingleElements) {
  struct Case {
    std::string label;
    AXNodeData element;
    std::size_t maxText;
    DraftNode expected;
  };
  // 250 characters pass the default limit of 200, so the draft keeps 199 and the ellipsis.
  const std::string title250 = repeated("t", 250);
  // Values are cut at 200 even with maxText at 10: 199 letters and the ellipsis.
  const std::string value300 = repeated("v", 300);
  // Labels are dropped when they equal the title after trimming, compared before clipping. A
  // placeholder appears only on text and search fields without a label. A blank identifier gives
  // way to the trimmed DOM id, and identifiers are cut at 120. A link's code parameter is redacted
  // while other parameters stay, and a toggle's value 1 reads as on.
  const std::vector<Case> cases = {
      // Types and role words.
      {"unknown role", {.role = "AXUnknown", .identifier = "x"}, 200,
       {.type = "Element", .role = "container", .identifier = "x"}},
      {"bare AX", {.role = "AX", .title = "T"}, 200, {.type = "Element", .role = "container", .text = "T"}},
      {"no AX prefix", {.role = "Button", .title = "Go"}, 200, {.type = "Button", .role = "container", .text = "Go"}},
      // Values.
      {"secure field", {.role = "AXTextField", .subrole = "AXSecureTextField", .value = "hunter2", .placeholder = " Pin "},
       200,
       {.type = "TextField", .role = "secureTextField", .value = mask,
        .props = {{"secure", "true"}, {"subrole", "SecureTextField"}, {"placeholder", "Pin"}}}},
      {"empty secure field", {.role = "AXTextField", .subrole = "AXSecureTextField"}, 200,
       {.type = "TextField", .role = "secureTextField", .value = mask,
        .props = {{"secure", "true"}, {"subrole", "SecureTextField"}}}},
      {"button values are not read", {.role = "AXButton", .title = "B", .value = "1"}, 200,
       {.type = "Button", .role = "button", .text = "B"}},
      {"other values clipped to 200 whatever the limit", {.role = "AXSlider", .value = value300}, 10,
       {.type = "Slider", .role = "slider", .value = repeated("v", 199) + ellipsis}},
      {"blank value", {.role = "AXTextField", .value = " \n"}, 200, {.type = "TextField", .role = "textField"}},
      // Texts and labels.
      {"static text value is its text", {.role = "AXStaticText", .value = "Hello"}, 200,
       {.type = "StaticText", .role = "text", .text = "Hello"}},
      {"title wins over a text role's value", {.role = "AXHeading", .title = "Title", .value = "Value"}, 200,
       {.type = "Heading", .role = "heading", .text = "Title"}},
      {"long title", {.role = "AXButton", .title = title250}, 200,
       {.type = "Button", .role = "button", .text = repeated("t", 199) + ellipsis}},
      {"label equal to the title", {.role = "AXButton", .title = " OK", .label = "OK\n"}, 200,
       {.type = "Button", .role = "button", .text = "OK"}},
      {"label equal to the text before clipping", {.role = "AXButton", .title = "abcdef", .label = "abcdef"}, 3,
       {.type = "Button", .role = "button", .text = "ab" + ellipsis}},
      {"label differing from the title", {.role = "AXButton", .title = "OK", .label = "Okay"}, 200,
       {.type = "Button", .role = "button", .label = "Okay", .text = "OK"}},
      // Placeholders.
      {"search field placeholder", {.role = "AXSearchField", .placeholder = "Search"}, 200,
       {.type = "SearchField", .role = "textField", .props = {{"placeholder", "Search"}}}},
      {"a label hides the placeholder", {.role = "AXTextField", .label = "Name", .placeholder = "Jane"}, 200,
       {.type = "TextField", .role = "textField", .label = "Name"}},
      {"buttons have no placeholder", {.role = "AXButton", .title = "B", .placeholder = "P"}, 200,
       {.type = "Button", .role = "button", .text = "B"}},
      // Identifiers and props.
      {"blank identifier, DOM id", {.role = "AXImage", .identifier = " ", .domID = " hero "}, 200,
       {.type = "Image", .role = "image", .identifier = "hero"}},
      {"long identifier", {.role = "AXImage", .identifier = repeated("i", 130)}, 200,
       {.type = "Image", .role = "image", .identifier = repeated("i", 119) + ellipsis}},
      {"subrole and classes",
       {.role = "AXGroup", .subrole = " AXTabPanel", .title = "Tabs", .domClasses = {"card", "", "wide"}}, 200,
       {.type = "Group", .role = "container", .text = "Tabs", .props = {{"subrole", " AXTabPanel"}, {"class", "card  wide"}}}},
      {"link", {.role = "AXLink", .url = "https://x.com/p?code=1&q=a"}, 200,
       {.type = "Link", .role = "link", .props = {{"href", "https://x.com/p?code=redacted&q=a"}}}},
      {"states are copied",
       {.role = "AXCheckBox", .value = "1", .enabled = false, .focused = true, .selected = false}, 200,
       {.type = "CheckBox", .role = "toggle", .value = "on", .enabled = false, .selected = false, .focused = true}},
  };
  for (const Case& c : cases) {
    const std::optional<Draft> converted = convert(c.element, c.maxText);
    ASSERT_TRUE(converted) << c.label;
    // The whole node is compared, so any field a case does not list must be empty.
    EXPECT_EQ(converted->node, c.expected) << c.label << ": " << describe(converted->node);
  }
}

// valueText trims, turns 1 and true into on, 0 and false into off, and 2 into mixed; other text,
// uppercase TRUE included, passes through trimmed and uncut.
TEST(AXSnapshotBuilderDraft, ToggleValues) {
  struct Case {
    std::string role;
    std::string value;
    std::optional<std::string> expected;
  };
  const std::string longWord = repeated("w", 250);
  const std::vector<Case> cases = {
      {"AXCheckBox", "1", "on"},       {"AXCheckBox", " true\n", "on"}, {"AXCheckBox", "0", "off"},
      {"AXRadioButton", "false", "off"}, {"AXSwitch", "2", "mixed"},    {"AXCheckBox", "TRUE", "TRUE"},
      {"AXCheckBox", " maybe ", "maybe"}, {"AXCheckBox", longWord, longWord},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AXSnapshotBuilder::valueText(AXNodeData{.role = c.role, .value = c.value}), c.expected) << c.value;
  }
}

// A child repeating its parent's text or label is dropped unless it has an identifier, an untitled
// group with one child becomes that child, and untitled groups left without children vanish.
TEST(AXSnapshotBuilderDraft, RepeatsDropAndCollapse) {
  const AXNodeData saveText{.role = "AXStaticText", .value = "Save"};
  const AXNodeData button{.role = "AXButton", .title = "Go"};
  const Draft buttonDraft{{.type = "Button", .role = "button", .text = "Go"}, {}};
  struct Case {
    std::string label;
    AXNodeData element;
    std::optional<Draft> expected;
  };
  // A group whose children all drop, a splitter among them, is itself dropped; a frame does not
  // keep an empty group.
  const std::vector<Case> cases = {
      {"a child repeating its parent's title goes", {.role = "AXGroup", .title = "Save", .children = {saveText}},
       Draft{{.type = "Group", .role = "container", .text = "Save"}, {}}},
      {"a child repeating its parent's label by its label goes",
       {.role = "AXGroup", .label = "Menu", .children = {{.role = "AXImage", .label = "Menu"}}},
       Draft{{.type = "Group", .role = "container", .label = "Menu"}, {}}},
      {"a repeating child with an identifier stays",
       {.role = "AXGroup", .title = "Save", .children = {{.role = "AXStaticText", .value = "Save", .identifier = "s"}}},
       Draft{{.type = "Group", .role = "container", .text = "Save"},
             {{{.type = "StaticText", .role = "text", .text = "Save", .identifier = "s"}, {}}}}},
      {"an untitled group around one button is the button", {.role = "AXGroup", .children = {button}}, buttonDraft},
      {"wrappers collapse all the way", {.role = "AXScrollArea", .children = {{.role = "AXGroup", .children = {button}}}},
       buttonDraft},
      {"an untitled group without children goes", {.role = "AXGroup", .frame = Rect{0, 0, 5, 5}}, std::nullopt},
      {"a group emptied by its children goes",
       {.role = "AXGroup", .children = {{.role = "AXGroup"}, {.role = "AXSplitter"}}}, std::nullopt},
      {"a group of two stays", {.role = "AXGroup", .children = {button, button}},
       Draft{{.type = "Group", .role = "container"}, {buttonDraft, buttonDraft}}},
  };
  // convert returns nullopt for an element that is dropped entirely.
  for (const Case& c : cases) EXPECT_EQ(convert(c.element), c.expected) << c.label;
}

// Forty-one nested groups, each with an identifier, are cut so that the starting level and 28
// levels below it remain.
TEST(AXSnapshotBuilderDraft, ChildrenEndTwentyEightLevelsBelowTheWindow) {
  AXNodeData chain{.role = "AXGroup", .identifier = "g"};
  for (int i = 0; i < 40; ++i) chain = AXNodeData{.role = "AXGroup", .identifier = "g", .children = {chain}};
  AXSnapshotBuilder::Conversion conversion;
  const std::optional<Draft> converted = AXSnapshotBuilder::draft(chain, 0, std::nullopt, conversion);
  ASSERT_TRUE(converted);
  int levels = 1;
  // Counts levels down the first child; 29 is the starting level plus 28.
  for (const Draft* at = &*converted; !at->children.empty(); at = &at->children.front()) ++levels;
  EXPECT_EQ(levels, 29);
}

// --- Assembly ------------------------------------------------------------------

UINode window(std::string id, std::optional<std::string> title, Rect frame, std::vector<UINode> children = {}) {
  return UINode{.id = std::move(id), .type = "Window", .role = "window", .text = std::move(title), .frame = frame,
                .children = std::move(children)};
}
UINode button(std::string id, std::string title, Rect frame) {
  return UINode{.id = std::move(id), .type = "Button", .role = "button", .text = std::move(title), .frame = frame};
}
AXNodeData axButton(std::string title, Rect frame) { return {.role = "AXButton", .title = std::move(title), .frame = frame}; }
UISnapshot snapshotOf(UINode root, Size size) {
  return UISnapshot{0, "macos-accessibility", size, std::move(root)};
}

TEST(AXSnapshotBuilderBuild, NothingToBuild) {
  // No windows, or windows that all drop as empty groups, give nullopt.
  EXPECT_EQ(AXSnapshotBuilder::build({}, {}, {}, Size{100, 100}, {}), std::nullopt);
  EXPECT_EQ(AXSnapshotBuilder::build({{.role = "AXGroup"}}, {"App"}, {}, Size{100, 100}, {}), std::nullopt);
}

TEST(AXSnapshotBuilderBuild, TreesAndDigests) {
  const Size size{400, 300};
  const Point origin{100, 50};
  // Inputs are given in screen space at origin and expected frames are not, so build subtracts the
  // origin: {100, 50, 10, 10} comes back as {0, 0, 10, 10}.
  const auto shifted = [&](Rect r) { return Rect{r.x + origin.x, r.y + origin.y, r.width, r.height}; };
  const std::string long170 = repeated("x", 170);

  // A window "Main" of app Shop holding a group "Payment" (an AppKit
  // identifier) with two buttons of one identifier and a frameless text.
  const AXNodeData payment{
      .role = "AXWindow", .title = "Main", .frame = shifted({0, 0, 400, 300}),
      .children = {{.role = "AXGroup", .title = "Payment", .identifier = "_NS:12", .frame = shifted({10, 10, 200, 100}),
                    .children = {{.role = "AXButton", .title = "Pay", .label = "P", .identifier = "payButton",
                                  .frame = shifted({20, 20, 50, 20})},
                                 {.role = "AXButton", .title = "Pay later", .identifier = "payButton",
                                  .frame = shifted({100, 20, 50, 20})},
                                 {.role = "AXStaticText", .value = "Ghost"}}}}};
  // Ids are given depth-first from n0, the app name becomes the window's app prop, and the
  // frameless text keeps no frame.
  const UINode paymentTree = UINode{
      .id = "n0", .type = "Window", .role = "window", .text = "Main", .frame = {0, 0, 400, 300},
      .props = {{"app", "Shop"}},
      .children = {UINode{.id = "n1", .type = "Group", .role = "container", .text = "Payment",
                          .identifier = "_NS:12", .frame = {10, 10, 200, 100},
                          .children = {UINode{.id = "n2", .type = "Button", .role = "button", .label = "P",
                                              .text = "Pay", .identifier = "payButton", .frame = {20, 20, 50, 20}},
                                       UINode{.id = "n3", .type = "Button", .role = "button", .text = "Pay later",
                                              .identifier = "payButton", .frame = {100, 20, 50, 20}},
                                       UINode{.id = "n4", .type = "StaticText", .role = "text", .text = "Ghost"}}}}};

  struct Case {
    std::string label;
    std::vector<AXNodeData> windows;
    std::vector<std::string> appNames;
    std::vector<Rect> regions;
    // The first number is the node limit; 0 still leaves the root.
    AXSnapshotBuilder::Limits limits;
    // The last two fields count the nodes kept and say whether the limit was reached.
    Built expected;
  };
  // Four buttons at limit 3 keep the window and two buttons, and a tree exactly at its limit is
  // still marked truncated. Two windows go under a Screen spanning both frames, {0, 0, 300, 150}
  // here, and app names pair with windows by position. Regions are in snapshot space: {25, 25}
  // falls in Pay and {110, 25} in Pay later, while a region touching a corner hits nothing.
  const std::vector<Case> cases = {
      {"four buttons, three nodes",
       {{.role = "AXWindow", .title = "W", .frame = shifted({0, 0, 400, 300}),
         .children = {axButton("B1", shifted({0, 0, 10, 10})), axButton("B2", shifted({0, 20, 10, 10})),
                      axButton("B3", shifted({0, 40, 10, 10})), axButton("B4", shifted({0, 60, 10, 10}))}}},
       {},
       {},
       {3, 200},
       {snapshotOf(window("n0", "W", {0, 0, 400, 300},
                          {button("n1", "B1", {0, 0, 10, 10}), button("n2", "B2", {0, 20, 10, 10})}),
                   size),
        {}, {}, std::nullopt, std::nullopt, 3, true}},
      {"exactly the limit is truncated too",
       {{.role = "AXWindow", .title = "W", .frame = shifted({0, 0, 400, 300}),
         .children = {axButton("B1", shifted({0, 0, 10, 10}))}}},
       {},
       {},
       {2, 200},
       {snapshotOf(window("n0", "W", {0, 0, 400, 300}, {button("n1", "B1", {0, 0, 10, 10})}), size),
        {}, {}, std::nullopt, std::nullopt, 2, true}},
      {"no node limit leaves the root",
       {{.role = "AXWindow", .title = "W", .children = {axButton("B1", shifted({0, 0, 10, 10}))}}},
       {},
       {},
       {0, 200},
       {snapshotOf(window("n0", "W", {}), size), {}, {}, std::nullopt, std::nullopt, 1, true}},
      {"two windows under a screen",
       {{.role = "AXWindow", .title = "A", .frame = shifted({0, 0, 100, 100})},
        {.role = "AXWindow", .frame = shifted({200, 50, 100, 100})}},
       {"First"},
       {},
       {},
       {snapshotOf(UINode{.id = "n0", .type = "Screen", .role = "container", .frame = {0, 0, 300, 150},
                          .children = {UINode{.id = "n1", .type = "Window", .role = "window", .text = "A",
                                              .frame = {0, 0, 100, 100}, .props = {{"app", "First"}}},
                                       window("n2", std::nullopt, {200, 50, 100, 100})}},
                   size),
        {}, {}, std::nullopt, std::nullopt, 3, false}},
      {"two windows without frames",
       {{.role = "AXWindow", .title = "A"}, {.role = "AXWindow", .title = "B"}},
       {},
       {Rect{0, 0, 400, 300}},
       {},
       {snapshotOf(UINode{.id = "n0", .type = "Screen", .role = "container", .frame = {0, 0, 400, 300},
                          .children = {window("n1", "A", {}), window("n2", "B", {})}},
                   size),
        {}, {}, std::nullopt, std::nullopt, 3, false}},
      {"regions over buttons in a titled group",
       {payment},
       {"Shop"},
       {Rect{25, 25, 5, 5}, Rect{110, 25, 5, 5}, Rect{0, 0, 0, 0}},
       {},
       {snapshotOf(paymentTree, size),
        {"Pay", "Pay later", "Payment", "Main"},
        {"payButton"},
        AXSnapshotBuilder::Primary{"Button", "Pay", "payButton", {20, 20, 50, 20}, {"_NS:12", "Main"}},
        std::nullopt,
        5,
        false}},
      {"a region that only touches meets nothing",
       {payment},
       {"Shop"},
       {Rect{400, 300, 10, 10}},
       {},
       {snapshotOf(paymentTree, size), {}, {}, std::nullopt, std::nullopt, 5, false}},
  };
  // For the payment regions, the texts run from the hit buttons up through the group and window
  // with the one-letter label skipped, and payButton is listed once. The primary element is Pay,
  // with its ancestors named, the group by its identifier and the window by its title.
  for (const Case& c : cases) {
    EXPECT_EQ(AXSnapshotBuilder::build(c.windows, c.appNames, origin, size, c.regions, c.limits), c.expected)
        << c.label;
  }

  // The digest's texts: shorter than two characters skipped, long ones cut,
  // secrets scrubbed, twelve at most; identifiers once each, twelve at most.
  AXNodeData many{.role = "AXWindow", .frame = shifted({0, 0, 400, 300})};
  many.children.push_back({.role = "AXStaticText", .value = long170, .frame = shifted({0, 0, 1, 1})});
  many.children.push_back(
      {.role = "AXButton", .title = "Mail a@b.example", .label = "x", .frame = shifted({0, 0, 1, 2})});
  for (int i = 0; i < 15; ++i) {
    // Fifteen fields exceed both caps of twelve.
    many.children.push_back({.role = "AXTextField", .placeholder = "Field " + std::to_string(i),
                             .identifier = "f" + std::to_string(i), .frame = shifted({0, 0, 10, 10.0 + i})});
  }
  const std::optional<Built> built = AXSnapshotBuilder::build({many}, {}, origin, size, {Rect{0, 0, 1, 1}});
  ASSERT_TRUE(built);
  // The 170 x's are cut to 159 and the ellipsis, the address becomes a marker, and ten fields fill
  // the texts up to twelve.
  std::vector<std::string> texts = {repeated("x", 159) + ellipsis, "Mail \u2039email\u203A"};
  std::vector<std::string> identifiers;
  for (int i = 0; i < 12; ++i) identifiers.push_back("f" + std::to_string(i));
  for (int i = 0; i < 10; ++i) texts.push_back("Field " + std::to_string(i));
  EXPECT_EQ(built->texts, texts);
  EXPECT_EQ(built->identifiers, identifiers);
  // The primary keeps its text uncut, unlike the digest.
  EXPECT_EQ(built->primary->label, long170);
}

// A page appears once there is an address or a titled web area. The address comes from a web area
// or a document window, with a code parameter redacted. The title comes from the first titled web
// area, else the window's title, trimmed and scrubbed.
TEST(AXSnapshotBuilderBuild, Pages) {
  const AXNodeData webArea{.role = "AXWebArea", .url = "https://example.com/a?code=1"};
  const std::string webURL = "https://example.com/a?code=redacted";
  struct Case {
    std::string label;
    std::vector<AXNodeData> windows;
    std::optional<AXSnapshotBuilder::Page> expected;
  };
  const std::vector<Case> cases = {
      {"a web area's address and its window's title",
       {{.role = "AXWindow", .title = "Docs", .children = {webArea}}},
       AXSnapshotBuilder::Page{webURL, "Docs"}},
      {"the first titled web area names the page",
       {{.role = "AXWindow",
         .title = "Docs",
         .children = {webArea,
                      {.role = "AXWebArea", .title = "First", .url = "https://first.example"},
                      {.role = "AXWebArea", .title = "Second"}}}},
       AXSnapshotBuilder::Page{webURL, "First"}},
      {"a title that might hold a secret is scrubbed",
       {{.role = "AXWindow", .children = {{.role = "AXWebArea", .title = " token=abc123secret "}}}},
       AXSnapshotBuilder::Page{std::nullopt, "token=\u2039redacted\u203A"}},
      {"a document window", {{.role = "AXWindow", .title = "notes.txt", .url = "file:///Users/me/notes.txt"}},
       AXSnapshotBuilder::Page{"file:///Users/me/notes.txt", "notes.txt"}},
      {"a titled window alone has no page", {{.role = "AXWindow", .title = "Docs"}}, std::nullopt},
      {"an empty web area has no page", {{.role = "AXWindow", .children = {{.role = "AXWebArea"}}}}, std::nullopt},
  };
  for (const Case& c : cases) {
    // build still returns a result when no regions are given; only its page is checked.
    const std::optional<Built> built = AXSnapshotBuilder::build(c.windows, {}, {}, Size{10, 10}, {});
    ASSERT_TRUE(built) << c.label;
    EXPECT_EQ(built->page, c.expected) << c.label;
  }
}

// Whatever a reader copied of a password field, none of it is shown.
TEST(AXSnapshotBuilderBuild, SecureFieldContentAppearsNowhere) {
  const AXNodeData window{
      .role = "AXWindow",
      .frame = Rect{0, 0, 100, 100},
      .children = {{.role = "AXTextField", .subrole = "AXSecureTextField", .value = "hunter2", .frame = Rect{0, 0, 50, 10}},
                   {.role = "AXStaticText", .subrole = "AXSecureTextField", .value = "hunter2",
                    .frame = Rect{0, 10, 50, 10}}}};
  // One region covers the window, so both secure elements are hit and could reach the digest.
  const std::optional<Built> built = AXSnapshotBuilder::build({window}, {}, {}, Size{100, 100}, {Rect{0, 0, 100, 100}});
  ASSERT_TRUE(built);
  // Neither the encoded snapshot nor any digest text holds the secret.
  EXPECT_EQ(KestrelJSON::encoder(false).encode(built->snapshot).find("hunter2"), std::string::npos);
  for (const std::string& text : built->texts) EXPECT_EQ(text.find("hunter2"), std::string::npos);
  // A secure subrole masks a static text's value too.
  EXPECT_EQ(built->snapshot.root.children.at(0).value, mask);
  EXPECT_EQ(built->snapshot.root.children.at(1).value, mask);
}

}  // namespace
}  // namespace Kestrel::AXSnapshotBuilderTests
