/*
 * Reads an Android layout dump into a tree of XMLNode elements and turns that tree into a
 * UISnapshot measured in points. parseTree finds node tags either with the hand scanner
 * TreeTagScanner or with the compiled tag pattern through TreeTagEngine. It passes each tag's
 * attribute text to an attribute scanner, and buildTree nests the elements using a stack of the
 * ones still open. node() then converts each element to a UINode from an explicit worklist,
 * capping the depth, and snapshot() puts several top-level elements under a made-up "Screen" root.
 * XMLNode's copy, comparison, hash and destructor all walk the tree with explicit stacks, so no
 * depth of dump recurses.
 */
#include "KestrelCore/Snapshots/AndroidSnapshot.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <functional>

#include "KestrelCore/Snapshots/AdbText.hpp"
#include "KestrelCore/Snapshots/AndroidSnapshotPatterns.hpp"
#include "KestrelCore/Snapshots/AttributeScanner.hpp"
#include "KestrelCore/Snapshots/PatternCharacters.hpp"
#include "KestrelProtocol/Support/UTF8PatternSearch.hpp"
#include "KestrelProtocol/Support/CompiledPatterns.hpp"
#include "KestrelProtocol/Support/Hasher.hpp"
#include "KestrelProtocol/Support/UnicodeText.hpp"

namespace Kestrel::AndroidSnapshot {

// The patterns are compiled once for the process, but each thread gets its own matchers, since an
// ICU RegexMatcher holds its own match state. The array's order must match SnapshotPattern's
// enumerators, because the enum value is the index.
icu::RegexMatcher& snapshotMatcher(SnapshotPattern pattern) {
  static const CompiledPatterns& patterns = CompiledPatterns::make(
      std::array<std::string_view, 4>{tagPattern, attributePattern, fragmentPattern, logcatLinePattern});
  thread_local CompiledPatterns::Matchers matchers(patterns);
  return matchers[static_cast<std::size_t>(pattern)];
}

// ---- XMLNode

XMLNode::XMLNode(const XMLNode& other) : attributes(other.attributes) {
  // Works through a stack of (source, copy) pairs: each popped pair copies the source's children
  // as attributes only, then queues those children's pairs so their own children are filled in
  // later.
  std::vector<std::pair<const XMLNode*, XMLNode*>> pending{{&other, this}};
  while (!pending.empty()) {
    const auto [from, to] = pending.back();
    pending.pop_back();
    // Reserved first, so the addresses taken below stay put.
    to->children.reserve(from->children.size());
    for (const XMLNode& child : from->children) to->children.emplace_back(child.attributes);
    for (std::size_t i = 0; i < from->children.size(); ++i) pending.emplace_back(&from->children[i], &to->children[i]);
  }
}

XMLNode& XMLNode::operator=(const XMLNode& other) {
  // Builds the whole copy first and then move-assigns it, so `*this` is untouched if copying
  // throws.
  if (this != &other) *this = XMLNode(other);
  return *this;
}

XMLNode::~XMLNode() {
  // Each node is emptied of its children before it goes, so no destructor
  // below this one has anything to walk.
  std::vector<XMLNode> pending = std::move(children);
  while (!pending.empty()) {
    // Taking the node out of the vector and then queuing its children keeps every node's subtree
    // flat before it is destroyed.
    XMLNode last = std::move(pending.back());
    pending.pop_back();
    for (XMLNode& child : last.children) pending.push_back(std::move(child));
    // The moved-from shells that are left have no children, and clearing them stops `last`'s own
    // destructor from walking even those.
    last.children.clear();
  }
}

// An attribute that is present but empty reads the same as one that is absent.
std::optional<std::string> XMLNode::operator[](std::string_view name) const {
  const auto found = attributes.find(std::string(name));
  if (found == attributes.end() || found->second.empty()) return std::nullopt;
  return found->second;
}

// Unlike operator[], an empty value counts as present here, and it reads as false.
std::optional<bool> XMLNode::flag(std::string_view name) const {
  const auto found = attributes.find(std::string(name));
  if (found == attributes.end()) return std::nullopt;
  return found->second == "true";
}

bool XMLNode::operator==(const XMLNode& other) const {
  // Compares pair by pair in child order, so the same children in another order are unequal. It
  // returns false at the first pair whose attributes or child counts differ.
  std::vector<std::pair<const XMLNode*, const XMLNode*>> pending{{this, &other}};
  while (!pending.empty()) {
    const auto [a, b] = pending.back();
    pending.pop_back();
    if (a->attributes != b->attributes || a->children.size() != b->children.size()) return false;
    for (std::size_t i = 0; i < a->children.size(); ++i) pending.emplace_back(&a->children[i], &b->children[i]);
  }
  return true;
}

// Hashes in pre-order, pushing children in reverse so they pop in document order. The attribute
// and child counts are mixed in, so the same texts nested differently hash differently.
std::size_t XMLNode::hashValue() const {
  Hasher hasher;
  const std::hash<std::string_view> textHash;
  std::vector<const XMLNode*> pending{this};
  while (!pending.empty()) {
    const XMLNode* node = pending.back();
    pending.pop_back();
    hasher.combine(node->attributes.size());
    for (const auto& [name, value] : node->attributes) {
      hasher.combine(textHash(name));
      hasher.combine(textHash(value));
    }
    hasher.combine(node->children.size());
    for (auto child = node->children.rbegin(); child != node->children.rend(); ++child) pending.push_back(&*child);
  }
  return hasher.finish();
}

namespace {

// ---- Finding tags

struct TreeTag {
  // Byte offsets into the dump: begin is at the "<" and end is one past the ">".
  std::size_t begin = 0;
  std::size_t end = 0;
  bool closing = false;
  // The text between "node" and the closing ">" or "/>". It is a view into the dump, so the dump
  // must outlive the tag.
  std::string_view attributes;
  bool selfClosing = false;
};

// Finds the tag pattern by hand. A tag runs from "<node" or "</node" to the
// first ">" outside quotes, and whether a ">" lies outside the quotes of a
// tag that starts at `inner` depends only on the parity of the quotes
// between them. So one cursor per parity walks the text once, finding for
// every start in turn the first ">" whose quotes before it have the parity
// of the start's; a start without one is not a tag (its quote never closes,
// or no ">" follows), and the next is tried.
class TreeTagScanner {
 public:
  explicit TreeTagScanner(std::string_view text) : text_(text) {}

  // Each "<" is tried in turn. It must be followed by an optional "/", then "node", then a word
  // boundary. For example, in `<node a="x>y">` the quotes before the text after "node" number 0.
  // The parity-0 cursor flips at the first quote, skips the ">" inside the quotes, flips back, and
  // stops at the last ">".
  std::optional<TreeTag> next() {
    while (from_ < text_.size()) {
      const std::size_t start = text_.find('<', from_);
      if (start == std::string_view::npos) break;
      std::size_t at = start + 1;
      const bool closing = at < text_.size() && text_[at] == '/';
      if (closing) ++at;
      const std::size_t inner = at + 4;
      if (text_.substr(at, 4) != "node" || !PatternCharacters::isBoundaryAfterWord(text_, inner)) {
        // Retrying one byte past the "<", rather than past the rejected text, lets a "<" hidden in
        // that text still start a tag.
        from_ = start + 1;
        continue;
      }
      // The quotes between `inner` and a ">" are even exactly when the parity before the ">"
      // equals the parity before `inner`, so that ">" lies outside quotes.
      const std::size_t close = closingAngle(parityBefore(inner), inner);
      if (close == std::string_view::npos) {
        from_ = start + 1;
        continue;
      }
      // `close > inner` keeps "<node>" from looking at the "e" of "node". In "<node/>" the "/" is
      // just before the ">", so the tag is self-closing.
      const bool selfClosing = close > inner && text_[close - 1] == '/';
      const std::size_t innerEnd = selfClosing ? close - 1 : close;
      // Searching resumes after the ">", so tags never overlap and a "<" inside a quoted value
      // never starts one.
      from_ = close + 1;
      return TreeTag{start, close + 1, closing, text_.substr(inner, innerEnd - inner), selfClosing};
    }
    from_ = text_.size();
    return std::nullopt;
  }

 private:
  struct AngleCursor {
    std::size_t at = 0;      // the next byte to look at
    unsigned quotes = 0;     // parity of the quotes before `at`
    std::size_t found = std::string_view::npos;
    bool exhausted = false;
  };

  // Starts only move forward, so this count does too.
  unsigned parityBefore(std::size_t position) {
    // `parity_` is the parity of the quotes in the text before `countedTo_`.
    for (; countedTo_ < position && countedTo_ < text_.size(); ++countedTo_) {
      if (text_[countedTo_] == '"') parity_ ^= 1U;
    }
    return parity_;
  }

  // There are two cursors, one per parity, and each crosses the text at most once over the whole
  // scan, so the scan stays linear. A cached hit is reused while it still lies at or after `from`.
  // Once a cursor is exhausted, no later start of that parity can find a ">".
  std::size_t closingAngle(unsigned parity, std::size_t from) {
    AngleCursor& cursor = cursors_[parity];
    if (cursor.found != std::string_view::npos && cursor.found >= from) return cursor.found;
    if (cursor.exhausted) return std::string_view::npos;
    for (; cursor.at < text_.size(); ++cursor.at) {
      const char c = text_[cursor.at];
      // A ">" before `from` is skipped, but the quotes before it are still counted, so the parity
      // stays right.
      if (c == '>' && cursor.quotes == parity && cursor.at >= from) {
        // The post-increment makes the next search with this cursor start after this ">".
        cursor.found = cursor.at++;
        return cursor.found;
      }
      if (c == '"') cursor.quotes ^= 1U;
    }
    cursor.exhausted = true;
    return std::string_view::npos;
  }

  std::string_view text_;
  std::size_t from_ = 0;
  std::size_t countedTo_ = 0;
  unsigned parity_ = 0;
  std::array<AngleCursor, 2> cursors_{};
};

class TreeTagEngine {
 public:
  // Groups 1 to 3 of tagPattern are the closing slash, the attribute text and the self-closing
  // slash. A group that took part in no match reads as empty.
  explicit TreeTagEngine(std::string_view text) : search_(snapshotMatcher(SnapshotPattern::tag), text) {}

  std::optional<TreeTag> next() {
    if (!search_.next()) return std::nullopt;
    return TreeTag{search_.begin(), search_.end(), !search_.group(1).value_or(std::string_view()).empty(),
                   search_.group(2).value_or(std::string_view()), !search_.group(3).value_or(std::string_view()).empty()};
  }

 private:
  UTF8PatternSearch search_;
};

// Matches the first character of attributePattern's name, [A-Za-z_:], in ASCII only.
bool isTreeNameStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':'; }

// The end of a run of [\w:.-].
std::size_t treeNameEnd(std::string_view text, std::size_t from) {
  while (from < text.size()) {
    std::size_t after = from;
    // A non-ASCII byte is decoded as a whole code point, so isWord can judge letters beyond ASCII
    // and the end never lands inside a character.
    const char32_t c = static_cast<unsigned char>(text[from]) < 0x80 ? static_cast<char32_t>(text[after++])
                                                                     : UnicodeText::nextCodePoint(text, after);
    if (c != ':' && c != '.' && c != '-' && !PatternCharacters::isWord(c)) break;
    from = after;
  }
  return from;
}

template <class Tags, class Attributes>
std::vector<XMLNode> buildTree(Tags tags, Attributes&& eachAttribute) {
  std::vector<XMLNode> roots;
  std::vector<XMLNode> open;
  const auto closeTop = [&] {
    XMLNode closed = std::move(open.back());
    open.pop_back();
    (open.empty() ? roots : open.back().children).push_back(std::move(closed));
  };
  while (const std::optional<TreeTag> tag = tags.next()) {
    if (tag->closing) {
      if (!open.empty()) closeTop();
      continue;
    }
    TextMap attributes;
    eachAttribute(tag->attributes, [&](std::string_view name, std::string_view value) {
      // A repeated attribute name keeps its last value.
      attributes.insert_or_assign(std::string(name), decodeEntities(value));
    });
    open.emplace_back(std::move(attributes));
    if (tag->selfClosing) closeTop();
  }
  while (!open.empty()) closeTop();
  return roots;
}

// ---- Character references

std::optional<char32_t> namedReference(std::string_view name) {
  // Names are case-sensitive, so "AMP" is not decoded.
  if (name == "amp") return U'&';
  if (name == "lt") return U'<';
  if (name == "gt") return U'>';
  if (name == "quot") return U'"';
  if (name == "apos") return U'\'';
  return std::nullopt;
}

// For example, "#65" and "#x41" both give 'A', and a single leading "+" is allowed. Values above
// U+10FFFF and surrogates are refused.
std::optional<char32_t> numericReference(std::string_view name) {
  if (!name.starts_with('#')) return std::nullopt;
  name.remove_prefix(1);
  int base = 10;
  if (name.starts_with('x') || name.starts_with('X')) {
    base = 16;
    name.remove_prefix(1);
  }
  if (name.starts_with('+')) name.remove_prefix(1);
  // from_chars would take a sign of its own; only digits may remain.
  if (name.empty() || name.starts_with('-') || name.starts_with('+')) return std::nullopt;
  std::uint32_t value = 0;
  // For an unsigned type, from_chars reports an out-of-range error on overflow, so an overlong
  // number is refused.
  const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), value, base);
  // Trailing text is refused, so "#65a" in decimal is not a reference.
  if (error != std::errc() || end != name.data() + name.size()) return std::nullopt;
  if (value >= 0x110000 || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
  return static_cast<char32_t>(value);
}

// ---- Converting nodes

bool isOneOf(std::string_view name, std::initializer_list<std::string_view> names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

bool containsCompose(std::string_view className) {
  // Case-insensitive, so "ComposeView" and "androidx.compose.ui..." both count.
  return AdbText::asciiLowercased(className).find("compose") != std::string::npos;
}

bool isFiniteFrame(const Rect& r) {
  // The maximum edges are checked too, since x + width can overflow to infinity even when both are
  // finite.
  return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height) &&
         std::isfinite(r.maxX()) && std::isfinite(r.maxY());
}

// One decimal place, halves away from zero.
double toPoints(double pixels, double scale) { return std::round(pixels / scale * 10) / 10; }

// What an element is converted from, read in one pass over its attributes
// rather than a lookup for each.
struct ElementAttributes {
  // Views into the element's attribute values, valid only while the element lives.
  std::optional<std::string_view> className, label, text, resourceID, bounds, package, hint;
  // Optional, so an absent attribute can fall back to a default instead of reading as false.
  std::optional<bool> visibleToUser, enabled;
  bool clickable = false, checkable = false, scrollable = false, password = false, checked = false,
       selected = false, focused = false, longClickable = false;

  explicit ElementAttributes(const XMLNode& element) {
    for (const auto& [name, value] : element.attributes) {
      // Texts count when not empty, flags are true exactly for "true".
      const std::optional<std::string_view> text =
          value.empty() ? std::nullopt : std::optional<std::string_view>(value);
      const bool yes = value == "true";
      if (name == "class") className = text;
      else if (name == "content-desc") label = text;
      else if (name == "text") this->text = text;
      else if (name == "resource-id") resourceID = text;
      else if (name == "bounds") bounds = text;
      else if (name == "package") package = text;
      else if (name == "hint") hint = text;
      else if (name == "visible-to-user") visibleToUser = yes;
      else if (name == "enabled") enabled = yes;
      else if (name == "clickable") clickable = yes;
      else if (name == "checkable") checkable = yes;
      else if (name == "scrollable") scrollable = yes;
      else if (name == "password") password = yes;
      else if (name == "checked") checked = yes;
      else if (name == "selected") selected = yes;
      else if (name == "focused") focused = yes;
      else if (name == "long-clickable") longClickable = yes;
    }
  }
};

std::optional<std::string> ownedText(const std::optional<std::string_view>& text) {
  return text ? std::optional<std::string>(*text) : std::nullopt;
}

// One element without its children. `inherited` is the package of the
// nearest ancestor that names one, or null.
UINode convertElement(const XMLNode& element, const std::string* inherited, std::int64_t id, bool& compose,
                      double scale) {
  // `compose` is only ever set to true, so it stays true across the elements of one conversion.
  const ElementAttributes a(element);
  UINode out;
  out.id = "n" + std::to_string(id);
  out.type = a.className.value_or("android.view.View");
  if (containsCompose(out.type)) compose = true;

  // `hasChildren` looks at the element's children in the dump, before any depth cap moves them.
  out.role = role(out.type, a.clickable, a.checkable, a.scrollable, a.password, !element.children.empty());
  out.label = ownedText(a.label);
  // Only the text is masked; the content description is kept as written.
  if (a.text) out.text = a.password ? std::string(secureMask) : std::string(*a.text);
  if (a.checkable || out.role == "toggle") out.value = a.checked ? "on" : "off";

  if (a.resourceID) {
    // For example, "com.app:id/login" gives the identifier "login" and keeps the full id in props.
    // An id without ":id/" is used whole and is not repeated in props.
    constexpr std::string_view idMarker = ":id/";
    const std::size_t marker = a.resourceID->find(idMarker);
    out.identifier = marker == std::string::npos ? *a.resourceID : a.resourceID->substr(marker + idMarker.size());
    if (*out.identifier != *a.resourceID) out.props.emplace("resourceId", *a.resourceID);
  }

  Rect pixels;
  // Bounds that cannot be parsed read as a zero rect.
  if (a.bounds) pixels = AndroidLayout::parseBounds(*a.bounds).value_or(Rect{});
  // For example, at 2.625 pixels per point, 1080 pixels is 411.43 points, which rounds to 411.4.
  const Rect points{toPoints(pixels.x, scale), toPoints(pixels.y, scale), toPoints(pixels.width, scale),
                    toPoints(pixels.height, scale)};
  // A frame that cannot be written would cost the ticket that holds it; it
  // reads as unreadable bounds.
  if (isFiniteFrame(points)) out.frame = points;
  // When visible-to-user is absent, an element is visible if its pixel size is above zero.
  out.visible = a.visibleToUser.value_or(pixels.width > 0 && pixels.height > 0);
  out.enabled = a.enabled;
  if (a.selected) out.selected = true;
  if (a.focused) out.focused = true;

  // The package is written only where it differs from the nearest ancestor's, so a subtree names
  // it once.
  if (a.package && (inherited == nullptr || *inherited != *a.package)) out.props.emplace("package", *a.package);
  // The hint is compared with the text after masking, so a password field with a hint keeps it.
  if (a.hint && (!out.text || *out.text != *a.hint)) out.props.emplace("hint", *a.hint);
  if (a.scrollable) out.props.emplace("scrollable", "true");
  if (a.longClickable) out.props.emplace("longClickable", "true");
  if (a.password) out.props.emplace("secure", "true");
  return out;
}

}  // namespace

std::vector<XMLNode> parseTree(std::string_view dump, PatternSearch search) {
  // The engine path runs the patterns. By default the dump goes to the hand scanners.
  if (search == PatternSearch::engine) {
    return buildTree(TreeTagEngine(dump), [](std::string_view text, auto&& visit) {
      AttributeScanner::match(snapshotMatcher(SnapshotPattern::attribute), text, visit);
    });
  }
  return buildTree(TreeTagScanner(dump), [](std::string_view text, auto&& visit) {
    AttributeScanner::scan(text, isTreeNameStart, treeNameEnd, visit);
  });
}

std::string decodeEntities(std::string_view raw) {
  // Without any "&", the text is copied unchanged.
  if (raw.find('&') == std::string_view::npos) return std::string(raw);
  constexpr std::size_t reach = 10;
  std::string out;
  out.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size();) {
    if (raw[i] != '&') {
      out.push_back(raw[i++]);
      continue;
    }
    // Only an ASCII name can succeed, so counting bytes here counts
    // characters wherever it matters.
    const std::size_t semicolon = raw.find(';', i + 1);
    // For example, in "&amp;" the ";" is 4 bytes after the "&". Only the first ";" after the "&"
    // is tried.
    if (semicolon != std::string_view::npos && semicolon - i <= reach) {
      const std::string_view name = raw.substr(i + 1, semicolon - i - 1);
      std::optional<char32_t> decoded = namedReference(name);
      if (!decoded) decoded = numericReference(name);
      if (decoded) {
        UnicodeText::appendUTF8(out, *decoded);
        i = semicolon + 1;
        continue;
      }
    }
    // A failed reference copies just the "&", and the bytes after it are scanned again, so
    // "&&amp;" becomes "&&".
    out.push_back(raw[i++]);
  }
  return out;
}

std::optional<std::string> role(std::string_view className, bool clickable, bool checkable, bool scrollable,
                                bool password, bool hasChildren) {
  // Checks run in order and the first one that matches wins. "ImageButton" ends with "Button", so
  // it is a button before the ImageView check is reached, and a clickable "TextView" is a button
  // rather than text.
  const std::string_view name = AdbText::afterLastDot(className);
  if (isOneOf(name, {"CheckBox", "Switch", "SwitchCompat", "SwitchMaterial", "MaterialSwitch", "ToggleButton",
                     "RadioButton", "CompoundButton", "MaterialCheckBox", "MaterialRadioButton", "CheckedTextView"})) {
    return "toggle";
  }
  if (name.ends_with("CheckBox") || name.ends_with("Switch")) return "toggle";
  if (password) return "textField";
  if (name.ends_with("EditText") || name.ends_with("AutoCompleteTextView")) return "textField";
  if (name.ends_with("Button") || name == "Chip") return "button";
  if (isOneOf(name, {"RecyclerView", "ListView", "GridView", "ScrollView", "NestedScrollView", "HorizontalScrollView",
                     "ViewPager", "ViewPager2", "AbsListView"})) {
    return "list";
  }
  if (name.ends_with("RecyclerView") || name.ends_with("ListView")) return "list";
  if (name.ends_with("ImageView") || name == "Image") return "image";
  if (name.ends_with("TextView")) return clickable ? "button" : "text";
  if (checkable) return "toggle";
  if (scrollable) return "list";
  if (clickable) return "button";
  if (name == "WebView") return "web";
  if (hasChildren) return "container";
  return std::nullopt;
}

UINode node(const XMLNode& element, const std::optional<std::string>& inheritedPackage, std::int64_t& counter,
            bool& compose, double scale, std::size_t levels) {
  // At least two levels are kept, the element and one level of children.
  levels = std::max<std::size_t>(levels, 2);
  // The subtree in pre-order, each node with the index of the node it hangs
  // under, assembled bottom-up at the end: no recursion at any depth.
  struct Converted {
    UINode node;
    std::size_t parent;
    std::size_t level;
  };
  struct Pending {
    const XMLNode* element;
    const std::string* inherited;
    std::size_t parent;
    std::size_t level;
  };
  constexpr std::size_t none = static_cast<std::size_t>(-1);
  std::vector<Converted> converted;
  std::vector<Pending> pending{{&element, inheritedPackage ? &*inheritedPackage : nullptr, none, 1}};
  while (!pending.empty()) {
    const Pending next = pending.back();
    pending.pop_back();
    const std::size_t index = converted.size();
    // Children are pushed in reverse, so pops come in pre-order and the ids from `counter` follow
    // document order.
    converted.push_back({convertElement(*next.element, next.inherited, counter++, compose, scale), next.parent, next.level});
    const auto own = next.element->attributes.find("package");
    // The element's own non-empty package is passed on, otherwise the inherited one. It is a
    // pointer into the source tree, which outlives this loop.
    const std::string* passedOn = own != next.element->attributes.end() && !own->second.empty() ? &own->second : next.inherited;
    // Past the deepest level, children join their parent's level instead.
    const bool full = next.level >= levels;
    // With `levels` at 2, root{A{a1}, B} becomes root{A, a1, B}: a1 hangs under A's parent and
    // keeps pre-order position.
    const std::size_t childParent = full ? next.parent : index;
    const std::size_t childLevel = full ? next.level : next.level + 1;
    const std::vector<XMLNode>& children = next.element->children;
    for (auto child = children.rbegin(); child != children.rend(); ++child) {
      pending.push_back({&*child, passedOn, childParent, childLevel});
    }
  }
  // Children are added last first; each node's list is turned round once all
  // of them are in, before it joins its own parent.
  for (std::size_t i = converted.size(); i-- > 1;) {
    std::reverse(converted[i].node.children.begin(), converted[i].node.children.end());
    converted[converted[i].parent].node.children.push_back(std::move(converted[i].node));
  }
  // The loop stops above index 0, so the root's own list is turned round here.
  std::reverse(converted[0].node.children.begin(), converted[0].node.children.end());
  return std::move(converted[0].node);
}

std::optional<UISnapshot> snapshot(std::string_view xml, double density, std::int64_t t) {
  std::vector<XMLNode> roots = parseTree(xml);
  if (roots.empty()) return std::nullopt;
  const double pixelsPerPoint = scale(density);
  std::int64_t counter = 0;
  bool compose = false;
  UISnapshot result;
  result.t = t;
  // A single top-level element becomes the root itself, with ids from n0.
  if (roots.size() == 1) {
    result.root = node(roots.front(), std::nullopt, counter, compose, pixelsPerPoint);
  } else {
    // The made-up screen takes n0, so the elements' ids start at n1. Each one keeps maxDepth - 1
    // levels, so the whole tree, screen included, stays within maxDepth.
    counter = 1;
    UINode& screen = result.root;
    screen.id = "n0";
    screen.type = "Screen";
    screen.role = "container";
    screen.visible = true;
    Rect frame;
    for (const XMLNode& root : roots) {
      screen.children.push_back(node(root, std::nullopt, counter, compose, pixelsPerPoint, UINode::maxDepth - 1));
      frame = frame.unionWith(screen.children.back().frame);
    }
    // Finite frames far apart can still span more than a double holds.
    if (isFiniteFrame(frame)) screen.frame = frame;
  }
  Rect& frame = result.root.frame;
  // The screen size is taken from the root frame's far edges. A root with no area is then given
  // the frame from the origin to that size.
  result.screen = Size{frame.maxX(), frame.maxY()};
  if (frame.width <= 0 || frame.height <= 0) frame = Rect{0, 0, result.screen.width, result.screen.height};
  // "compose" when any element's class names Compose, else "android-views".
  result.framework = compose ? "compose" : "android-views";
  return result;
}

}  // namespace Kestrel::AndroidSnapshot
