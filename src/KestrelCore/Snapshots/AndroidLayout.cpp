/*
 * Reads a layout dump into Nodes and ranks them against a circled rectangle. parse chooses where
 * tags and attributes come from (the hand scanners, or the compiled patterns as a reference), and
 * parseLayout drives either pair the same way. Each tag's attributes are gathered in
 * LayoutAttributes, decoded, and kept as a Node only when its bounds read as a rectangle, while
 * depth follows the "</node>" tags between tags and each tag that is not self-closing. targets
 * scores each node's overlap with the mark, sorts the scores, and passes the best maxTargets to
 * target, which turns pixels into points.
 */
#include "KestrelCore/Snapshots/AndroidLayout.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <utility>

#include "KestrelCore/Snapshots/AdbText.hpp"
#include "KestrelCore/Snapshots/AttributeScanner.hpp"
#include "KestrelCore/Snapshots/PatternCharacters.hpp"
#include "KestrelProtocol/Support/UTF8PatternSearch.hpp"
#include "KestrelProtocol/Internal/RecordCoding.hpp"
#include "KestrelProtocol/Support/CompiledPatterns.hpp"

namespace Kestrel {

KESTREL_DEFINE_RECORD(AndroidLayout::Node, KESTREL_FIELD(className), KESTREL_FIELD(resourceID), KESTREL_FIELD(text),
                      KESTREL_FIELD(contentDescription), KESTREL_FIELD(bounds), KESTREL_FIELD(depth))

namespace AndroidLayout {
namespace {

enum LayoutPattern : std::size_t { layoutNode, layoutAttribute };

// Both patterns are compiled once for the process, and each thread builds its own matchers from
// them. The LayoutPattern values index them in array order: layoutNode is nodePattern,
// layoutAttribute is attributePattern.
icu::RegexMatcher& layoutMatcher(LayoutPattern which) {
  static const CompiledPatterns& patterns =
      CompiledPatterns::make(std::array<std::string_view, 2>{nodePattern, attributePattern});
  thread_local CompiledPatterns::Matchers matchers(patterns);
  return matchers[which];
}

// One node tag: where it lies and the text between "<node" and its end.
struct LayoutTag {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::string_view attributes;
};

// Finds the node pattern by hand. A tag ends at the first ">" after
// "<node": when none follows one start, none follows any later start either,
// so the scan stops there rather than trying every later "<node".
class LayoutTagScanner {
 public:
  explicit LayoutTagScanner(std::string_view text) : text_(text) {}

  std::optional<LayoutTag> next() {
    constexpr std::string_view opening = "<node";
    while (from_ < text_.size()) {
      const std::size_t start = text_.find(opening, from_);
      if (start == std::string_view::npos) break;
      const std::size_t inner = start + opening.size();
      // This stands in for the pattern's "\b", so "<nodes" is not a tag. Moving on by one
      // character, not past the whole word, still tries every later "<node".
      if (!PatternCharacters::isBoundaryAfterWord(text_, inner)) {
        from_ = start + 1;
        continue;
      }
      const std::size_t close = text_.find('>', inner);
      if (close == std::string_view::npos) break;
      // A "/" just before ">" is left out of the attributes, as the pattern's "/?" leaves it out:
      // "<node/>" gives empty attributes. The close > inner test keeps innerEnd from falling
      // before inner when the text is "<node>".
      const std::size_t innerEnd = close > inner && text_[close - 1] == '/' ? close - 1 : close;
      from_ = close + 1;
      return LayoutTag{start, close + 1, text_.substr(inner, innerEnd - inner)};
    }
    // Once the scan stops, any later call returns none straight away.
    from_ = text_.size();
    return std::nullopt;
  }

 private:
  std::string_view text_;
  std::size_t from_ = 0;
};

class LayoutTagEngine {
 public:
  explicit LayoutTagEngine(std::string_view text) : search_(layoutMatcher(layoutNode), text) {}

  std::optional<LayoutTag> next() {
    if (!search_.next()) return std::nullopt;
    // The tag spans the whole match; group 1 is the attribute text, and empty when the group took
    // no part.
    return LayoutTag{search_.begin(), search_.end(), search_.group(1).value_or(std::string_view())};
  }

 private:
  UTF8PatternSearch search_;
};

// The same characters as the name part "[a-z-]+" of attributePattern.
bool isLayoutNameCharacter(char c) { return (c >= 'a' && c <= 'z') || c == '-'; }

std::size_t layoutNameEnd(std::string_view text, std::size_t from) {
  while (from < text.size() && isLayoutNameCharacter(text[from])) ++from;
  return from;
}

// The five references a layout dump uses, in one pass: what a replacement
// gives is not read again, and any other "&" stays as written.
std::string decodeLayoutEntities(std::string_view raw) {
  if (raw.find('&') == std::string_view::npos) return std::string(raw);
  static constexpr std::array<std::pair<std::string_view, char>, 5> references = {{
      {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#10;", '\n'}}};
  std::string out;
  out.reserve(raw.size());
  // Scanning moves past a whole reference, so "&amp;lt;" gives "&lt;" and not "<". An unknown
  // reference such as "&#9;" is copied as it stands.
  for (std::size_t i = 0; i < raw.size();) {
    if (raw[i] == '&') {
      const std::string_view rest = raw.substr(i);
      const auto known = std::find_if(references.begin(), references.end(),
                                      [&](const auto& reference) { return rest.starts_with(reference.first); });
      if (known != references.end()) {
        out.push_back(known->second);
        i += known->first.size();
        continue;
      }
    }
    out.push_back(raw[i++]);
  }
  return out;
}

// The raw values of the attributes a node is read from; a later duplicate
// replaces an earlier one.
struct LayoutAttributes {
  std::optional<std::string_view> className;
  std::optional<std::string_view> resourceID;
  std::optional<std::string_view> text;
  std::optional<std::string_view> contentDescription;
  std::optional<std::string_view> bounds;

  // Names not listed here are ignored.
  void take(std::string_view name, std::string_view value) {
    if (name == "class") className = value;
    else if (name == "resource-id") resourceID = value;
    else if (name == "text") text = value;
    else if (name == "content-desc") contentDescription = value;
    else if (name == "bounds") bounds = value;
  }
};

// None when the attribute is absent or empty, so Node's optional fields mean there is readable
// text.
std::optional<std::string> presentLayoutText(const std::optional<std::string_view>& raw) {
  if (!raw || raw->empty()) return std::nullopt;
  std::string decoded = decodeLayoutEntities(*raw);
  if (decoded.empty()) return std::nullopt;
  return decoded;
}

std::size_t countClosingTags(std::string_view text) {
  constexpr std::string_view closing = "</node>";
  std::size_t count = 0;
  // Each search starts after the previous match, so matches never overlap.
  for (std::size_t at = text.find(closing); at != std::string_view::npos; at = text.find(closing, at + closing.size())) {
    ++count;
  }
  return count;
}

template <class Tags, class Attributes>
std::vector<Node> parseLayout(std::string_view dump, Tags tags, Attributes&& eachAttribute) {
  std::vector<Node> nodes;
  std::int64_t depth = 0;
  std::size_t cursor = 0;
  // Example: in "<node a><node b/></node><node c>", a gets depth 0 and then opens, so b gets depth
  // 1. b closes itself, and the one "</node>" before c brings c back to 0.
  while (const std::optional<LayoutTag> tag = tags.next()) {
    // Each stretch between tags is counted once, so the whole scan stays
    // linear in the dump.
    depth -= static_cast<std::int64_t>(countClosingTags(dump.substr(cursor, tag->begin - cursor)));
    cursor = tag->end;
    LayoutAttributes attributes;
    eachAttribute(tag->attributes, [&](std::string_view name, std::string_view value) { attributes.take(name, value); });
    std::optional<Rect> bounds;
    // A tag whose bounds do not read is not listed, but it still opens a level below.
    if (attributes.bounds) bounds = parseBounds(decodeLayoutEntities(*attributes.bounds));
    if (bounds) {
      Node node;
      node.className = attributes.className ? decodeLayoutEntities(*attributes.className) : std::string("View");
      if (std::optional<std::string> id = presentLayoutText(attributes.resourceID)) {
        const std::size_t slash = id->rfind('/');
        // "com.app:id/title" gives "title"; an id without "/" is kept whole.
        node.resourceID = slash == std::string::npos ? std::move(*id) : id->substr(slash + 1);
      }
      node.text = presentLayoutText(attributes.text);
      node.contentDescription = presentLayoutText(attributes.contentDescription);
      node.bounds = *bounds;
      node.depth = depth;
      nodes.push_back(std::move(node));
    }
    // Listed or not, an element that is not self-closing stays open until a
    // later "</node>".
    if (!dump.substr(tag->begin, tag->end - tag->begin).ends_with("/>")) ++depth;
  }
  return nodes;
}

// A piece of digits with at most a leading "-", as a finite number.
std::optional<double> boundsNumber(std::string_view piece) {
  // Only a leading "-" is allowed: "-", "1-2" and "--1" give none. A run of digits too long for a
  // double makes from_chars fail, which also gives none.
  const std::string_view digits = piece.starts_with('-') ? piece.substr(1) : piece;
  if (digits.empty() || digits.find('-') != std::string_view::npos) return std::nullopt;
  double value = 0;
  const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
  if (error != std::errc() || end != piece.data() + piece.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

// A negative side counts as zero, so an inverted rectangle has no area.
double layoutArea(const Rect& rect) { return std::max(0.0, rect.width) * std::max(0.0, rect.height); }

}  // namespace

std::vector<Node> parse(std::string_view dump, PatternSearch search) {
  if (search == PatternSearch::engine) {
    return parseLayout(dump, LayoutTagEngine(dump), [](std::string_view text, auto&& visit) {
      AttributeScanner::match(layoutMatcher(layoutAttribute), text, visit);
    });
  }
  return parseLayout(dump, LayoutTagScanner(dump), [](std::string_view text, auto&& visit) {
    AttributeScanner::scan(text, isLayoutNameCharacter, layoutNameEnd, visit);
  });
}

std::optional<Rect> parseBounds(std::string_view text) {
  std::array<double, 4> numbers{};
  std::size_t count = 0;
  std::size_t at = 0;
  // The pieces are the longest runs of digits and "-". A piece that is not a number, such as "-",
  // is skipped without being counted, but a fifth number rejects the whole text. Example:
  // "[0,63][1080,2400]" gives x 0, y 63, width 1080 and height 2337.
  while (at < text.size()) {
    const std::size_t start = text.find_first_of("0123456789-", at);
    if (start == std::string_view::npos) break;
    std::size_t end = text.find_first_not_of("0123456789-", start);
    if (end == std::string_view::npos) end = text.size();
    if (const std::optional<double> number = boundsNumber(text.substr(start, end - start))) {
      if (count == numbers.size()) return std::nullopt;
      numbers[count++] = *number;
    }
    at = end;
  }
  if (count != numbers.size()) return std::nullopt;
  const Rect rect{numbers[0], numbers[1], numbers[2] - numbers[0], numbers[3] - numbers[1]};
  // Two finite edges far apart can still give an infinite side.
  if (!std::isfinite(rect.width) || !std::isfinite(rect.height)) return std::nullopt;
  return rect;
}

std::vector<Target> targets(const std::vector<Node>& nodes, const Rect& mark, double scale) {
  struct Candidate {
    double confidence;
    double area;
    std::size_t index;
  };
  // Kept at least 1 so that a mark with no area is never divided by.
  const double circleArea = std::max(1.0, layoutArea(mark));
  std::vector<Candidate> candidates;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const Node& node = nodes[i];
    const double overlap = layoutArea(mark.intersection(node.bounds));
    const double area = layoutArea(node.bounds);
    // Written as !(x > 0) so that a NaN overlap or area is skipped too.
    if (!(overlap > 0) || !(area > 0)) continue;
    // Example: a labelled node lying wholly inside a mark four times its area scores 0.0625 + 0.55
    // + 0.25 = 0.8625. The highest possible score is 1.05, hence the cap at 1 below.
    const double score = overlap / circleArea * 0.25 + overlap / area * 0.55 + (node.isLabelled() ? 0.25 : 0.0);
    if (score > 0.3) candidates.push_back({std::min(score, 1.0), area, i});
  }
  // Ties in confidence go to the smaller node, and equal pairs keep document order because the
  // sort is stable.
  std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
    if (a.confidence != b.confidence) return a.confidence > b.confidence;
    return a.area < b.area;
  });
  std::vector<Target> result;
  for (std::size_t position = 0; position < candidates.size() && position < maxTargets; ++position) {
    const Candidate& chosen = candidates[position];
    result.push_back(target(position, nodes[chosen.index], chosen.confidence, scale));
  }
  return result;
}

Target target(std::size_t position, const Node& node, double confidence, double scale) {
  Target result;
  // Ranks are one-based.
  result.rank = static_cast<std::int64_t>(position) + 1;
  result.confidence = confidence;
  const std::string_view className = node.className;
  const bool compose =
      className.find("ComposeView") != std::string_view::npos || className.starts_with("androidx.compose");
  result.kind = compose ? Target::Kind::compose : Target::Kind::androidView;
  result.typeName = std::string(AdbText::afterLastDot(className));
  // Text is preferred over the content description.
  result.label = node.text ? node.text : node.contentDescription;
  result.accessibilityId = node.resourceID;
  const Rect& b = node.bounds;
  // Points are pixels divided by scale: a width of 1080 pixels at scale 2.625 is about 411.43
  // points.
  const Rect frame{b.x / scale, b.y / scale, b.width / scale, b.height / scale};
  // A scale near zero can carry a finite size past the largest double; a
  // frame that cannot be written would cost the ticket that holds it.
  if (std::isfinite(frame.x) && std::isfinite(frame.y) && std::isfinite(frame.width) && std::isfinite(frame.height)) {
    result.frame = frame;
  }
  return result;
}

}  // namespace AndroidLayout
}  // namespace Kestrel
