#pragma once
// Guesses where in the developer's project a circled element without a
// source location of its own is defined: the element's visible texts,
// identifiers, type names and screen become a clue, the clue is scored
// against a project index, and the best file-and-line locations come back
// with a score from 0 to 1 and a reason a person can read.
//
// A matcher is immutable: candidates() may run on any number of threads at
// once. The index's string values are normalised once, when the matcher is
// made, and shared by its copies.

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "KestrelCore/Enricher/ProjectIndex.hpp"
#include "KestrelProtocol/Model/Enrichment.hpp"
#include "KestrelProtocol/Model/ScreenInfo.hpp"
#include "KestrelProtocol/Model/Target.hpp"

namespace Kestrel {

class SourceMatcher {
 public:
  struct Clue {
    std::vector<std::string> texts;        // visible texts
    std::vector<std::string> identifiers;  // accessibility or view identifiers
    std::vector<std::string> typeNames;    // the element's type, then its ancestors'
    std::vector<std::string> screenHints;  // names of the screen

    bool operator==(const Clue&) const = default;
  };

  // What each pass adds to a location.
  static constexpr double identifierPoints = 0.9;
  static constexpr double exactTextPoints = 0.7;
  static constexpr double similarTextWeight = 0.45;  // times the similarity
  static constexpr double sharedWordsWeight = 0.3;   // times the share of words
  static constexpr double typeNamePoints = 0.5;      // divided by the name's position
  static constexpr double screenPoints = 0.25;

  static constexpr double leastSimilarity = 0.8;     // by edit distance
  static constexpr double leastSharedWords = 0.6;
  static constexpr std::size_t typeNamesScored = 4;

  // Placeholders written in source strings (interpolations, template parts,
  // format specifiers, braced names), which a visible text shows filled in.
  static constexpr std::string_view placeholderPattern = R"re(\\\([^)]*\)|\$\{[^}]*\}|%[@dfs]|\{[a-z_]+\})re";

  // Type names that say nothing about where an element is defined.
  static constexpr std::array<std::string_view, 23> stopNames = {
      "Text",         "View",        "Button",      "Image",     "HStack",           "VStack",
      "ZStack",       "UILabel",     "UIView",      "UIButton",  "UIImageView",      "TextView",
      "LinearLayout", "FrameLayout", "Box",         "Row",       "Column",           "Pressable",
      "TouchableOpacity", "ScrollView", "text",     "view",      "button"};

  explicit SourceMatcher(ProjectIndex index);
  explicit SourceMatcher(std::shared_ptr<const ProjectIndex> index);

  const ProjectIndex& index() const { return *index_; }

  // The clue of a circled element, its values as they are (not trimmed).
  static Clue clue(const Target& target, const std::optional<ScreenInfo>& screen);

  // At most `limit` locations, best first: higher score, then file, then
  // line.
  std::vector<ScoredLocation> candidates(const Clue& clue, std::size_t limit) const;

  // Lower-cased, without ellipses, escaped line breaks, placeholders and
  // anything but letters, digits, currency signs, ".", ",", "%", "/" and
  // single spaces between words; canonically equivalent texts give the same
  // result, in NFC.
  static std::string normalize(std::string_view text);

  // How alike two normalised texts are, from 0 to 1 (lengths in
  // user-perceived characters); none when they are not alike.
  static std::optional<double> similarity(std::string_view clueText, std::string_view sourceText);

  // The Levenshtein distance of two lists of characters, except that lists
  // whose lengths differ by more than half the longer one's give that
  // length at once (they can never be alike).
  static std::size_t editDistance(std::span<const std::string_view> a, std::span<const std::string_view> b);

  static bool isStopName(std::string_view name);

 private:
  struct Prepared;

  std::shared_ptr<const ProjectIndex> index_;
  std::shared_ptr<const Prepared> prepared_;
};

}  // namespace Kestrel
