#pragma once
// A Mac app's accessibility elements (AXNodeData, copied by the host's
// reader) as one UI snapshot, with a short digest of what lies under the
// regions the developer marked: the words shown, the identifiers, the most
// specific element and the page shown in a web view or document window.
//
// Two passes. draft() converts each window into a tree of drafts: types and
// role words, clipped texts, password fields masked, secrets taken out of
// links and page titles, empty containers dropped, wrappers that add nothing
// collapsed and children that only repeat their parent's words removed.
// build() numbers the drafts into UINodes under a node limit and digests
// them.
//
// Everything here is a pure function of its arguments: builds may run on any
// thread, several at once.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "KestrelCore/Snapshots/AXNodeData.hpp"
#include "KestrelCore/Snapshots/AXReadPolicy.hpp"
#include "KestrelProtocol/Model/Point.hpp"
#include "KestrelProtocol/Model/Rect.hpp"
#include "KestrelProtocol/Model/Size.hpp"
#include "KestrelProtocol/Model/UISnapshot.hpp"

namespace Kestrel::AXSnapshotBuilder {

inline constexpr std::string_view framework = "macos-accessibility";
// Conversion keeps no children below this many levels under a window.
inline constexpr int maxDepth = AXReadPolicy::maxDepth;

// What a password field shows, whatever it holds.
inline constexpr std::string_view secureMask = "\u2022\u2022\u2022\u2022";
inline constexpr std::size_t maxValue = 200;
inline constexpr std::size_t maxIdentifier = 120;
inline constexpr std::size_t maxClasses = 120;
inline constexpr std::size_t maxLink = 400;
inline constexpr std::size_t maxPageTitle = 160;

// The digest: texts shorter than leastDigestCharacters are not collected,
// longer than maxDigestText are cut; each list keeps maxDigestEntries; the
// primary element names maxAncestors ancestors.
inline constexpr std::size_t leastDigestCharacters = 2;
inline constexpr std::size_t maxDigestText = 160;
inline constexpr std::size_t maxDigestEntries = 12;
inline constexpr std::size_t maxAncestors = 4;
// AppKit's own generated identifiers, which name nothing in the developer's
// code.
inline constexpr std::string_view generatedIdentifierPrefix = "_NS:";

// Roles whose value is their text.
inline constexpr std::array<std::string_view, 6> textValueRoles = {"AXStaticText", "AXHeading", "AXLink",
                                                                   "AXMenuItem",   "AXCell",    "AXTab"};
inline constexpr std::array<std::string_view, 4> editableRoles = {"AXTextField", "AXTextArea", "AXComboBox",
                                                                  "AXSearchField"};
inline constexpr std::array<std::string_view, 3> toggleRoles = {"AXCheckBox", "AXRadioButton", "AXSwitch"};

struct Limits {
  std::int64_t maxNodes = 400;  // UINodes in the snapshot; the root is always there
  std::int64_t maxText = 200;   // characters of labels, texts and placeholders; at least 1

  bool operator==(const Limits&) const = default;
};

// The address and title of the page or document shown.
struct Page {
  std::optional<std::string> url;
  std::optional<std::string> title;

  bool operator==(const Page&) const = default;
};

// The most specific element under the regions.
struct Primary {
  std::string type;
  std::optional<std::string> label;  // its text, else its label
  std::optional<std::string> identifier;
  Rect frame;
  std::vector<std::string> ancestors;  // up to maxAncestors names, nearest first

  bool operator==(const Primary&) const = default;
};

struct Built {
  UISnapshot snapshot;
  std::vector<std::string> texts;        // distinct words shown under the regions
  std::vector<std::string> identifiers;  // distinct identifiers under the regions
  std::optional<Primary> primary;
  std::optional<Page> page;
  std::int64_t nodeCount = 0;
  bool truncated = false;  // the node limit was reached

  bool operator==(const Built&) const = default;
};

// One converted element.
struct DraftNode {
  std::string type;                  // the role without "AX"
  std::optional<std::string> role;   // the role word
  std::optional<std::string> label;
  std::optional<std::string> text;
  std::optional<std::string> value;
  std::optional<std::string> identifier;
  std::optional<Rect> frame;  // moved by the build's origin
  std::optional<bool> enabled;
  std::optional<bool> selected;
  std::optional<bool> focused;
  TextMap props;

  bool operator==(const DraftNode&) const = default;
};

struct Draft {
  DraftNode node;
  std::vector<Draft> children;  // in element order

  bool operator==(const Draft&) const = default;
};

// What the conversion of one build's windows shares: the build's origin and
// text limit, and the page notes that web areas and windows leave.
struct Conversion {
  Point origin;
  std::size_t maxText = 200;
  bool sawWebArea = false;
  std::optional<std::string> webAreaURL;
  std::optional<std::string> webAreaTitle;
  std::optional<std::string> windowURL;
  std::optional<std::string> windowTitle;
};

// The text cleaned of control and invisible characters (tabs and line feeds
// become spaces), trimmed, and cut to its first limit - 1 characters and "…"
// when it holds more than `limit` (at least 1).
std::string clip(std::string_view text, std::size_t limit);

// The role word of an element ("button", "textField", "container").
std::string_view semanticRole(std::string_view role, const std::optional<std::string>& subrole);

// The value a non-secure element shows: none for roles without a value and
// for text roles (whose value is their text), toggles as "on", "off" or
// "mixed", other values clipped to maxValue.
std::optional<std::string> valueText(const AXNodeData& element);

// One element and its subtree, `depth` levels under its window (0 for the
// window, which alone may carry the application's name); none when the
// element adds nothing.
std::optional<Draft> draft(const AXNodeData& element, int depth, const std::optional<std::string>& appName,
                           Conversion& conversion);

// The snapshot of `windows` (in the host's order; the i-th application name
// belongs to the i-th window) moved by `origin` into an area of `size`, and
// the digest of what meets `regions` (in the moved coordinates). None when
// there is no window or every window was dropped.
std::optional<Built> build(const std::vector<AXNodeData>& windows, const std::vector<std::string>& appNames,
                           Point origin, Size size, const std::vector<Rect>& regions, Limits limits = {});

}  // namespace Kestrel::AXSnapshotBuilder
