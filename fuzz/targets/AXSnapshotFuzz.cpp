// A Mac app's accessibility tree, as the host's reader copies it from another
// program, built into a snapshot. The input is read as a program for a small
// tree builder (roles, subroles, texts, frames, children, limits and
// regions). The snapshot keeps its node limit and pre-order ids, the digest
// its bounds, and no password field's content appears anywhere.

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzTarget.hpp"
#include "KestrelCore/Snapshots/AXSnapshotBuilder.hpp"
#include "KestrelProtocol/Support/UnicodeText.hpp"

namespace Kestrel::AXSnapshotFuzz {
namespace {

// What every password field holds; texts read from the input never hold it,
// so finding it anywhere in the result is a leak.
constexpr std::string_view secret = "\u00A7hunter2";

// The shape byte modulo 16 picks the role; an empty role, a bare "AX" and "Custom" are tried
// beside the usual ones.
constexpr std::array<std::string_view, 16> roles = {
    "AXWindow",   "AXWebArea", "AXGroup",     "AXButton", "AXStaticText", "AXTextField", "AXCheckBox", "AXLink",
    "AXUnknown",  "",          "AXScrollArea", "AXCell",   "AXHeading",    "AXSearchField", "Custom",   "AX"};
// A subrole is picked only when bit 0x10 of the shape byte is set.
constexpr std::array<std::string_view, 5> subroles = {"AXSecureTextField", "AXSwitch", "AXTabPanel", "", "AX"};

// Consumes the input from left to right; once it runs out, every byte reads as 0, so any input,
// even an empty one, describes a complete tree.
class Reader {
 public:
  explicit Reader(std::string_view data) : data_(data) {}
  bool done() const { return at_ >= data_.size(); }
  std::uint8_t byte() { return done() ? 0 : static_cast<std::uint8_t>(data_[at_++]); }
  // A text of up to 31 bytes, as a reader of NSStrings gives it: UTF-8.
  std::string text() {
    // The length byte modulo 32 is clipped to what is left: byte 0x45 asks for 69 % 32 = 5 bytes,
    // but with 3 left it takes 3.
    const std::size_t wanted = byte() % 32;
    const std::size_t length = std::min(wanted, data_.size() - at_);
    std::string out = UnicodeText::scrubbedUTF8(data_.substr(at_, length));
    at_ += length;
    // Erases every U+00A7, which is two bytes in UTF-8, so no text read from the input can hold
    // the secret, since the secret begins with that character.
    for (std::size_t found = out.find("\u00A7"); found != std::string::npos; found = out.find("\u00A7")) {
      out.erase(found, 2);
    }
    return out;
  }
  // A byte divisible by 3 gives no text; otherwise a text follows.
  std::optional<std::string> optionalText() { return byte() % 3 == 0 ? std::nullopt : std::optional(text()); }
  // A signed byte times 4, so from -512 to 508.
  double coordinate() { return static_cast<double>(static_cast<std::int8_t>(byte())) * 4; }

 private:
  std::string_view data_;
  std::size_t at_ = 0;
};

// The shape byte's high bits say which optional parts are read: 0x20 a placeholder, 0x40 an
// identifier and 0x80 the DOM id, class and URL.
AXNodeData element(Reader& in, int depth) {
  const std::uint8_t shape = in.byte();
  AXNodeData node;
  node.role = std::string(roles[shape % roles.size()]);
  if (shape & 0x10) node.subrole = std::string(subroles[in.byte() % subroles.size()]);
  node.title = in.optionalText();
  node.label = in.optionalText();
  // Only a secure text field's value carries the secret, so finding it in the output traces back
  // to such a value.
  node.value = node.isSecureTextField() ? std::optional<std::string>(secret) : in.optionalText();
  if (shape & 0x20) node.placeholder = in.optionalText();
  if (shape & 0x40) node.identifier = in.optionalText();
  if (shape & 0x80) {
    node.domID = in.optionalText();
    node.domClasses.push_back(in.text());
    node.url = in.optionalText();
  }
  // Three byte values in four give the node a frame.
  if (in.byte() % 4 != 0) node.frame = Rect{in.coordinate(), in.coordinate(), in.coordinate(), in.coordinate()};
  const std::uint8_t states = in.byte();
  // Each state is set only when its presence bit (1, 4, 16) is set, and it takes its value from
  // the next bit up.
  if (states & 1) node.enabled = (states & 2) != 0;
  if (states & 4) node.focused = (states & 8) != 0;
  if (states & 16) node.selected = (states & 32) != 0;
  // Deeper than the builder descends, so its cut is reached.
  const int children = depth < 34 ? in.byte() % 5 : 0;
  for (int i = 0; i < children && !in.done(); ++i) node.children.push_back(element(in, depth + 1));
  return node;
}

bool holdsSecret(const std::optional<std::string>& text) {
  return text && text->find(secret) != std::string::npos;
}

// Expects ids n0, n1, … in visit order; nextID ends as the number of nodes visited, which the
// caller compares with nodeCount.
void checkNode(const UINode& node, std::size_t depth, std::int64_t& nextID) {
  if (node.id != "n" + std::to_string(nextID++)) Fuzz::fail("ids are not numbered in pre-order");
  if (depth > 29) Fuzz::fail("a tree deeper than the conversion descends");
  for (const auto* text : {&node.label, &node.text, &node.value, &node.identifier}) {
    if (holdsSecret(*text)) Fuzz::fail("a password field's content is shown");
  }
  for (const auto& [key, value] : node.props) {
    if (value.find(secret) != std::string::npos) Fuzz::fail("a password field's content is in a property");
  }
  for (const UINode& child : node.children) checkNode(child, depth + 1, nextID);
}

}  // namespace
}  // namespace Kestrel::AXSnapshotFuzz

KESTREL_FUZZ_TARGET(AXSnapshot) {
  using namespace Kestrel;
  using namespace Kestrel::AXSnapshotFuzz;
  Reader in(data);
  AXSnapshotBuilder::Limits limits;
  // maxNodes runs from -3 to 36, so zero and negative limits are tried too; maxText runs from 1 to
  // 60.
  limits.maxNodes = static_cast<std::int64_t>(in.byte() % 40) - 3;
  limits.maxText = 1 + in.byte() % 60;
  std::vector<Rect> regions(in.byte() % 3);
  for (Rect& region : regions) region = Rect{in.coordinate(), in.coordinate(), in.coordinate(), in.coordinate()};
  std::vector<AXNodeData> windows;
  std::vector<std::string> appNames;
  const int windowCount = in.byte() % 4;
  // Only even-indexed windows add an app name, so appNames can be shorter than windows.
  for (int i = 0; i < windowCount && !in.done(); ++i) {
    windows.push_back(element(in, 0));
    if (i % 2 == 0) appNames.push_back(in.text());
  }

  const std::optional<AXSnapshotBuilder::Built> built =
      AXSnapshotBuilder::build(windows, appNames, Point{3, -5}, Size{200, 100}, regions, limits);
  // Inputs for which the builder returns nothing are not checked.
  if (!built) return;
  std::int64_t nextID = 0;
  checkNode(built->snapshot.root, 0, nextID);
  if (nextID != built->nodeCount) Fuzz::fail("the node count differs from the tree");
  // A limit below one still allows one node.
  if (built->nodeCount > std::max<std::int64_t>(limits.maxNodes, 1)) Fuzz::fail("more nodes than the limit");
  // Truncation must be reported exactly when the count reached the limit: with maxNodes -3, even
  // one node counts as truncated.
  if (built->truncated != (built->nodeCount >= limits.maxNodes)) Fuzz::fail("truncation misreported");
  if (built->texts.size() > 12 || built->identifiers.size() > 12) Fuzz::fail("a digest list over twelve");
  for (const std::string& text : built->texts) {
    if (UnicodeText::graphemeCount(text) > 160 || text.find(secret) != std::string::npos) {
      Fuzz::fail("a digest text too long or secret");
    }
    // Digest texts must be unique; counting each one over the whole list is quadratic, but the
    // list holds at most twelve.
    if (std::count(built->texts.begin(), built->texts.end(), text) != 1) Fuzz::fail("a repeated digest text");
  }
  for (const std::string& identifier : built->identifiers) {
    if (identifier.starts_with("_NS:")) Fuzz::fail("a generated identifier collected");
  }
  if (built->primary && built->primary->ancestors.size() > 4) Fuzz::fail("more than four ancestors");
  if (built->page && (holdsSecret(built->page->title) || holdsSecret(built->page->url))) {
    Fuzz::fail("a password field's content names the page");
  }
}
