/*
 * Converts copied accessibility trees into one UISnapshot plus a digest of the elements under
 * marked regions. draft() recurses over each window, and all of a build's draft() calls share one
 * Conversion, which gathers the first page URL and title notes found. build() puts several windows
 * under a synthetic "Screen" root, then walkDraft numbers the nodes in pre-order up to the node
 * limit and records which of them have frames. The framed nodes that overlap a region are sorted
 * smallest first and mined for texts, identifiers and the primary element. Page titles and digest
 * texts are scrubbed when the Redactor flags them, and links pass through redactURL.
 */
#include "KestrelCore/Snapshots/AXSnapshotBuilder.hpp"

#include <algorithm>
#include <limits>
#include <unordered_map>
#include <utility>

#include "KestrelCore/Redactor/Redactor.hpp"
#include "KestrelCore/TicketStore/DeviceTicketPolicy.hpp"
#include "KestrelProtocol/Support/UnicodeText.hpp"

namespace Kestrel::AXSnapshotBuilder {
namespace {

constexpr std::string_view clipEllipsis = "\u2026";
constexpr std::string_view containerWord = "container";
// Passed to clean() as its limit so that cleaning never shortens a text; clip() and digestText()
// cut by graphemes afterwards instead.
constexpr std::size_t uncutLength = std::numeric_limits<std::size_t>::max();

template <std::size_t N>
bool isAXRoleAmong(const std::array<std::string_view, N>& roles, std::string_view role) {
  return std::find(roles.begin(), roles.end(), role) != roles.end();
}

// Strips only a leading "AX": "AXButton" gives "Button", and a role without the prefix stays as it
// is.
std::string_view withoutAXPrefix(std::string_view text) {
  return text.starts_with("AX") ? text.substr(2) : text;
}

std::string_view axTrimmed(std::string_view text) { return UnicodeText::trimmedWhiteSpace(text); }

// The trimmed text, when something is left.
std::optional<std::string_view> axNonBlank(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  // The view points into the caller's string, so it is valid only while that optional and its
  // string live.
  const std::string_view kept = axTrimmed(*text);
  if (kept.empty()) return std::nullopt;
  return kept;
}

// Every role with a word of its own; any other is a container.
const std::unordered_map<std::string_view, std::string_view>& roleWords() {
  // Built once, by an immediately invoked lambda; its keys and words are views of string literals,
  // which last for the whole program, so the table may hold views.
  static const std::unordered_map<std::string_view, std::string_view> words = [] {
    const std::vector<std::pair<std::vector<std::string_view>, std::string_view>> rows = {
        {{"AXButton", "AXPopUpButton", "AXMenuButton", "AXDisclosureTriangle", "AXMenuBarItem"}, "button"},
        {{"AXStaticText"}, "text"},
        {{"AXHeading"}, "heading"},
        {{"AXLink"}, "link"},
        {{"AXImage"}, "image"},
        {{"AXTextField", "AXTextArea", "AXComboBox", "AXSearchField"}, "textField"},
        {{"AXCheckBox", "AXSwitch"}, "toggle"},
        {{"AXRadioButton"}, "radio"},
        {{"AXSlider", "AXValueIndicator", "AXLevelIndicator"}, "slider"},
        {{"AXProgressIndicator", "AXBusyIndicator"}, "progress"},
        {{"AXList", "AXTable", "AXOutline", "AXBrowser", "AXCollection", "AXGrid"}, "list"},
        {{"AXRow", "AXCell", "AXColumn"}, "cell"},
        {{"AXTab"}, "tab"},
        {{"AXTabGroup"}, "tabs"},
        {{"AXMenu", "AXMenuBar", "AXMenuItem"}, "menu"},
        {{"AXToolbar"}, "toolbar"},
        {{"AXWindow", "AXSheet", "AXDrawer", "AXPopover"}, "window"},
        {{"AXWebArea"}, "webView"},
    };
    std::unordered_map<std::string_view, std::string_view> table;
    // The first row naming a role wins.
    for (const auto& [roles, word] : rows) {
      // emplace leaves a key that is already present untouched, which is how a later row naming
      // the same role loses.
      for (std::string_view role : roles) table.emplace(role, word);
    }
    return table;
  }();
  return words;
}

// The page title a web area or window notes: clipped, and scrubbed when it
// might hold a secret.
std::optional<std::string> pageTitle(const std::optional<std::string>& title) {
  // A blank title gives no note, which leaves the note open for a later web area or window.
  if (!axNonBlank(title)) return std::nullopt;
  std::string clipped = clip(*title, maxPageTitle);
  // Scrubbing runs after clipping, so the Redactor sees at most maxPageTitle graphemes.
  if (!clipped.empty() && Redactor::mightContainSecret(clipped)) clipped = Redactor::scrub(clipped, Redactor::Options{});
  return clipped;
}

void notePage(const std::optional<std::string>& link, const std::optional<std::string>& title,
              std::optional<std::string>& url, std::optional<std::string>& pageTitleNote) {
  // Each note is set only by the first element that supplies it, and the two are filled
  // separately, so the URL and the title may come from different elements.
  if (!url) url = link;
  if (!pageTitleNote) pageTitleNote = pageTitle(title);
}

// Props such as a placeholder, a class or a subrole do not count, so a container holding only
// those is still wordless.
bool draftHasWords(const DraftNode& node) { return node.label || node.text || node.value || node.identifier; }

// Children that only repeat their parent's words tell nothing more.
void removeRepeats(Draft& draft) {
  // The key is the parent's text, else its label. A child is dropped only when it is a leaf with
  // no identifier whose text or label equals that key: a button with text "Save" loses a childless
  // static text "Save" but keeps one that has children.
  const std::optional<std::string>& key = draft.node.text ? draft.node.text : draft.node.label;
  if (!key) return;
  std::erase_if(draft.children, [&](const Draft& child) {
    return child.children.empty() && !child.node.identifier && (child.node.text == key || child.node.label == key);
  });
}

// --- Numbering ---------------------------------------------------------------

// One numbered node: its draft and its parent's number (none for the root).
struct Numbered {
  // Points into the Draft tree that build() holds, so it stays valid only while that tree is alive
  // and unmoved.
  const DraftNode* node;
  std::optional<std::int64_t> parent;
};

struct Numbering {
  // The next number to hand out; once the walk ends it is also how many nodes were numbered.
  std::int64_t counter = 0;
  std::int64_t limit = 0;
  std::vector<Numbered> nodes;           // by number
  std::vector<std::int64_t> candidates;  // numbers of nodes with a frame, children before their parent
};

std::string nodeID(std::int64_t number) { return "n" + std::to_string(number); }

// Ids in pre-order; a child is left out, with all later ones, once the
// counter has reached the limit.
UINode walkDraft(const Draft& draft, std::optional<std::int64_t> parent, Numbering& numbering) {
  // The number is taken before the push, so nodes[number] is always this node; because children
  // are walked afterwards, the root is 0 and every parent's number is lower than its children's.
  const std::int64_t number = numbering.counter++;
  numbering.nodes.push_back(Numbered{&draft.node, parent});
  const DraftNode& node = draft.node;
  UINode out;
  out.id = nodeID(number);
  out.type = node.type;
  out.role = node.role;
  out.label = node.label;
  out.text = node.text;
  out.value = node.value;
  out.identifier = node.identifier;
  // A node without a frame gets an empty Rect in the snapshot, but it is never a digest candidate.
  out.frame = node.frame.value_or(Rect{});
  out.visible = true;
  out.enabled = node.enabled;
  out.selected = node.selected;
  out.focused = node.focused;
  out.props = node.props;
  for (const Draft& child : draft.children) {
    // The limit is checked only before entering a child, so the root is numbered even with limit
    // 0. With limit 3 and a root of four leaves, the root gets n0 and the first two leaves get n1
    // and n2; the counter is then 3, and the last two leaves are left out.
    if (numbering.counter >= numbering.limit) break;
    out.children.push_back(walkDraft(child, number, numbering));
  }
  // Pushed after the children, so descendants come before their ancestor; the stable sort keeps
  // that order among equal areas, so a child wins a tie with its parent.
  if (node.frame) numbering.candidates.push_back(number);
  return out;
}

// Smallest area first, where a negative side counts as 0; equal areas keep
// their order.
void orderCandidates(std::vector<std::int64_t>& hits, const Numbering& numbering) {
  std::stable_sort(hits.begin(), hits.end(), [&](std::int64_t a, std::int64_t b) {
    // The frames are dereferenced without a check, which relies on walkDraft adding only nodes
    // with a frame to the candidates.
    return numbering.nodes[a].node->frame->area() < numbering.nodes[b].node->frame->area();
  });
}

// The names of the nearest named ancestors, parent first.
std::vector<std::string> primaryAncestorNames(std::int64_t number, const Numbering& numbering) {
  std::vector<std::string> names;
  // The walk climbs the parent chain until the root or four names; an unnamed ancestor is skipped
  // and does not count toward the limit.
  for (std::optional<std::int64_t> at = numbering.nodes[number].parent; at && names.size() < maxAncestors;
       at = numbering.nodes[*at].parent) {
    const DraftNode& node = *numbering.nodes[*at].node;
    // The name is the identifier if present, else the text, else the label.
    const std::optional<std::string>& name = node.identifier ? node.identifier : node.text ? node.text : node.label;
    if (name) names.push_back(*name);
  }
  return names;
}

// A word shown under the regions, as the digest keeps it.
std::optional<std::string> digestText(const std::string& shown) {
  // Counted in graphemes before cleaning, so a two-grapheme text such as "ok" is kept and a single
  // character is skipped.
  if (UnicodeText::graphemeCount(shown) < leastDigestCharacters) return std::nullopt;
  const std::string cleaned = DeviceTicketPolicy::clean(shown, uncutLength, false);
  std::string text(axTrimmed(cleaned));
  // A 200-grapheme text becomes its first 159 graphemes plus "…", which is 160 in all; a text that
  // cleaning and trimming leave empty comes back as an empty string, not none.
  if (UnicodeText::graphemeCount(text) > maxDigestText) {
    text = std::string(UnicodeText::graphemePrefix(text, maxDigestText - 1)) + std::string(clipEllipsis);
  }
  if (!text.empty() && Redactor::mightContainSecret(text)) text = Redactor::scrub(text, Redactor::Options{});
  return text;
}

void appendDigestOnce(std::vector<std::string>& list, std::string item) {
  // A linear search keeps the first-seen order and drops exact duplicates.
  if (std::find(list.begin(), list.end(), item) == list.end()) list.push_back(std::move(item));
}

}  // namespace

std::string clip(std::string_view text, std::size_t limit) {
  // A floor of 1 keeps limit - 1 from underflowing; with limit 1, any longer text becomes "…"
  // alone.
  limit = std::max<std::size_t>(limit, 1);
  // Printable ASCII is what most elements show, and cleaning keeps it as it
  // is.
  const bool printable = std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
  const std::string cleaned = printable ? std::string() : DeviceTicketPolicy::clean(text, uncutLength, false);
  const std::string_view kept = axTrimmed(printable ? text : std::string_view(cleaned));
  // If the first `limit` graphemes cover the whole trimmed text, it fits. Otherwise limit - 1
  // graphemes and "…" make exactly `limit`: "abcdef" with limit 4 gives "abc…".
  const std::string_view prefix = UnicodeText::graphemePrefix(kept, limit);
  if (prefix.size() == kept.size()) return std::string(kept);
  return std::string(UnicodeText::graphemePrefix(kept, limit - 1)) + std::string(clipEllipsis);
}

std::string_view semanticRole(std::string_view role, const std::optional<std::string>& subrole) {
  // The password subrole wins over the role table, whatever the role is.
  if (subrole && *subrole == AXNodeData::secureTextFieldSubrole) return "secureTextField";
  const auto& words = roleWords();
  const auto found = words.find(role);
  // Roles not in the table become "container", which draft() may drop or collapse when the node
  // has no words.
  return found == words.end() ? containerWord : found->second;
}

std::optional<std::string> valueText(const AXNodeData& element) {
  // The subrole is not checked here; draft() handles password fields before it calls this
  // function.
  if (!AXReadPolicy::valueRoles().contains(element.role)) return std::nullopt;
  const std::optional<std::string_view> value = axNonBlank(element.value);
  if (!value) return std::nullopt;
  // Any toggle value other than the ones listed is returned trimmed, without clip's cleaning or
  // cutting.
  if (isAXRoleAmong(toggleRoles, element.role)) {
    if (*value == "1" || *value == "true") return "on";
    if (*value == "0" || *value == "false") return "off";
    if (*value == "2") return "mixed";
    return std::string(*value);
  }
  // For these roles draft() uses the value as the node's text, so repeating it here would show it
  // twice.
  if (isAXRoleAmong(textValueRoles, element.role)) return std::nullopt;
  return clip(*element.value, maxValue);
}

std::optional<Draft> draft(const AXNodeData& element, int depth, const std::optional<std::string>& appName,
                           Conversion& conversion) {
  // Kept at least 1, matching clip's own floor.
  const std::size_t maxText = std::max<std::size_t>(conversion.maxText, 1);
  Draft result;
  DraftNode& node = result.node;

  const std::string_view type = withoutAXPrefix(element.role);
  // A role of "AXUnknown", or just "AX", gives the type "Element".
  node.type = type.empty() || type == "Unknown" ? std::string("Element") : std::string(type);
  const bool secure = element.isSecureTextField();
  node.role = std::string(semanticRole(element.role, element.subrole));
  if (element.frame) {
    // The frame moves into the build's coordinates: an element at x = 500 with an origin at x =
    // 400 ends up at x = 100.
    Rect frame = *element.frame;
    frame.x -= conversion.origin.x;
    frame.y -= conversion.origin.y;
    node.frame = frame;
  }
  node.enabled = element.enabled;
  node.selected = element.selected;
  node.focused = element.focused;

  // The real value of a password field is never used; the node shows only the mask and a "secure"
  // prop.
  if (secure) {
    node.props["secure"] = "true";
    node.value = std::string(secureMask);
  } else {
    node.value = valueText(element);
  }

  // The text, and its trimmed form before clipping, which a label must
  // differ from to be kept.
  std::optional<std::string_view> shownText;
  if (const std::optional<std::string_view> title = axNonBlank(element.title)) {
    shownText = title;
    node.text = clip(*element.title, maxText);
  } else if (!secure && isAXRoleAmong(textValueRoles, element.role)) {
    if (const std::optional<std::string_view> value = axNonBlank(element.value)) {
      shownText = value;
      node.text = clip(*element.value, maxText);
    }
  }

  // The label is compared with the trimmed text before clipping, so a label equal to a long title
  // is dropped even after that title is cut.
  if (const std::optional<std::string_view> label = axNonBlank(element.label); label && label != shownText) {
    node.label = clip(*label, maxText);
  }
  // A placeholder is kept only when there is no label, and only for editable or password fields;
  // it goes into props, not into the label.
  if (!node.label && (secure || isAXRoleAmong(editableRoles, element.role))) {
    if (const std::optional<std::string_view> placeholder = axNonBlank(element.placeholder)) {
      node.props["placeholder"] = clip(*placeholder, maxText);
    }
  }

  // The accessibility identifier wins, and the DOM id is used only when that identifier is blank.
  if (const std::optional<std::string_view> identifier = axNonBlank(element.identifier)) {
    node.identifier = clip(*identifier, maxIdentifier);
  } else if (const std::optional<std::string_view> domID = axNonBlank(element.domID)) {
    node.identifier = clip(*domID, maxIdentifier);
  }

  if (element.subrole) node.props["subrole"] = std::string(withoutAXPrefix(*element.subrole));
  if (!element.domClasses.empty()) {
    std::string classes = element.domClasses.front();
    // Classes are joined with single spaces in document order and then clipped, so a long list
    // ends in "…".
    for (std::size_t i = 1; i < element.domClasses.size(); ++i) classes.append(" ").append(element.domClasses[i]);
    node.props["class"] = clip(classes, maxClasses);
  }

  std::optional<std::string> link;
  if (axNonBlank(element.url)) {
    // Built once; the initialisation of a function-local static is thread-safe, and redactURL is
    // called through a const object, which matches the header's promise that builds may run at
    // once.
    static const Redactor redactor{Redactor::Options{}};
    link = clip(redactor.redactURL(*element.url), maxLink);
  }
  // Links of web areas and windows become page notes rather than an "href" prop; sawWebArea is set
  // even when the web area has no URL.
  if (element.role == "AXWebArea") {
    conversion.sawWebArea = true;
    notePage(link, element.title, conversion.webAreaURL, conversion.webAreaTitle);
  } else if (element.role == "AXWindow") {
    notePage(link, element.title, conversion.windowURL, conversion.windowTitle);
  } else if (link) {
    node.props["href"] = std::move(*link);
  }
  // Only top-level calls pass a name (children get none), and the name is attached only when that
  // element is an AXWindow.
  if (appName && element.role == "AXWindow") node.props["app"] = *appName;

  // Children of an element at depth maxDepth are not converted, so the deepest element kept sits
  // 28 levels under its window.
  if (depth < maxDepth) {
    for (const AXNodeData& child : element.children) {
      if (std::optional<Draft> converted = draft(child, depth + 1, std::nullopt, conversion)) {
        result.children.push_back(std::move(*converted));
      }
    }
  }

  // Repeats are removed before the container test, so a wrapper left with no children by this step
  // is dropped as well.
  removeRepeats(result);
  const bool plainContainer = node.role == containerWord && !draftHasWords(node);
  if (plainContainer && result.children.empty()) return std::nullopt;
  // A wordless container with exactly one child is replaced by that child, and its frame and props
  // are lost: AXGroup > AXGroup > AXButton becomes the button alone.
  if (plainContainer && result.children.size() == 1) {
    Draft only = std::move(result.children.front());
    return only;
  }
  return result;
}

std::optional<Built> build(const std::vector<AXNodeData>& windows, const std::vector<std::string>& appNames,
                           Point origin, Size size, const std::vector<Rect>& regions, Limits limits) {
  Conversion conversion;
  conversion.origin = origin;
  conversion.maxText = static_cast<std::size_t>(std::max<std::int64_t>(limits.maxText, 1));
  std::vector<Draft> kept;
  for (std::size_t i = 0; i < windows.size(); ++i) {
    // Windows beyond the end of appNames get no application name.
    const std::optional<std::string> name = i < appNames.size() ? std::optional(appNames[i]) : std::nullopt;
    if (std::optional<Draft> converted = draft(windows[i], 0, name, conversion)) kept.push_back(std::move(*converted));
  }
  if (kept.empty()) return std::nullopt;

  Draft root;
  if (kept.size() == 1) {
    root = std::move(kept.front());
  } else {
    root.node.type = "Screen";
    root.node.role = std::string(containerWord);
    std::optional<Rect> frame;
    for (const Draft& tree : kept) {
      // The Screen frame is the union of the framed windows: (0,0,100,100) and (200,0,100,100)
      // give (0,0,300,100). When no window has a frame, the whole screen size is used.
      if (tree.node.frame) frame = frame ? frame->unionWith(*tree.node.frame) : *tree.node.frame;
    }
    root.node.frame = frame.value_or(Rect{0, 0, size.width, size.height});
    root.children = std::move(kept);
  }

  Numbering numbering;
  numbering.limit = limits.maxNodes;
  Built built;
  // Snapshots from this builder always carry time 0.
  built.snapshot.t = 0;
  built.snapshot.framework = std::string(framework);
  built.snapshot.screen = size;
  built.snapshot.root = walkDraft(root, std::nullopt, numbering);

  std::vector<std::int64_t> hits;
  for (const std::int64_t number : numbering.candidates) {
    const Rect& frame = *numbering.nodes[number].node->frame;
    const bool meets = std::any_of(regions.begin(), regions.end(), [&](const Rect& region) {
      const Rect overlap = frame.intersection(region);
      // The overlap needs a positive width and height, so a frame that only touches a region's
      // edge does not count.
      return overlap.width > 0 && overlap.height > 0;
    });
    if (meets) hits.push_back(number);
  }
  orderCandidates(hits, numbering);

  // Entries after the first few of a list are never kept, so collecting
  // stops there.
  for (const std::int64_t number : hits) {
    const DraftNode& node = *numbering.nodes[number].node;
    const auto placeholder = node.props.find("placeholder");
    // Per hit, the text is read first, then the label, then the placeholder; once the texts hold
    // maxDigestEntries entries, later words are skipped.
    for (const std::string* shown : {node.text ? &*node.text : nullptr, node.label ? &*node.label : nullptr,
                                     placeholder != node.props.end() ? &placeholder->second : nullptr}) {
      if (shown == nullptr || built.texts.size() == maxDigestEntries) continue;
      if (std::optional<std::string> text = digestText(*shown)) appendDigestOnce(built.texts, std::move(*text));
    }
    // AppKit's generated identifiers are left out of the digest.
    if (node.identifier && !node.identifier->starts_with(generatedIdentifierPrefix) &&
        built.identifiers.size() < maxDigestEntries) {
      appendDigestOnce(built.identifiers, *node.identifier);
    }
    // The smallest overlapping element that has any words becomes the primary one; its label field
    // takes the text when there is one, else the label.
    if (!built.primary && (node.label || node.text || node.identifier)) {
      built.primary = Primary{node.type, node.text ? node.text : node.label, node.identifier, *node.frame,
                              primaryAncestorNames(number, numbering)};
    }
  }

  if (conversion.sawWebArea || conversion.windowURL) {
    // Web area notes win over window notes, one field at a time, so a URL can come from a web area
    // and the title from a window.
    Page page{conversion.webAreaURL ? conversion.webAreaURL : conversion.windowURL,
              conversion.webAreaTitle ? conversion.webAreaTitle : conversion.windowTitle};
    if (page.url || page.title) built.page = std::move(page);
  }
  built.nodeCount = numbering.counter;
  // The comparison includes equality, so a tree of exactly maxNodes nodes is reported as truncated
  // even though nothing was left out.
  built.truncated = numbering.counter >= limits.maxNodes;
  return built;
}

}  // namespace Kestrel::AXSnapshotBuilder
