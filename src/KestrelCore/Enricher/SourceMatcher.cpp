#include "KestrelCore/Enricher/SourceMatcher.hpp"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>

#include "KestrelProtocol/Support/CompiledPatterns.hpp"
#include "KestrelProtocol/Support/UnicodeText.hpp"
#include "KestrelProtocol/Support/PathText.hpp"
#include "KestrelProtocol/Support/UTF8PatternSearch.hpp"

namespace Kestrel {
namespace {

using Kind = ProjectIndex::EntryKind;

// --- Normalisation -----------------------------------------------------------

icu::RegexMatcher& placeholderMatcher() {
  static const CompiledPatterns& patterns =
      CompiledPatterns::make(std::array<std::string_view, 1>{SourceMatcher::placeholderPattern});
  thread_local CompiledPatterns::Matchers matchers(patterns);
  return matchers[0];
}

// Every occurrence in the text as it was, left to right: what the removal
// joins is not looked at again.
void replaceAll(std::string& text, std::string_view piece, std::string_view with) {
  std::size_t at = text.find(piece);
  if (at == std::string::npos) return;
  std::string out;
  out.reserve(text.size());
  std::size_t from = 0;
  for (; at != std::string::npos; at = text.find(piece, from)) {
    out.append(text, from, at - from).append(with);
    from = at + piece.size();
  }
  out.append(text, from, std::string::npos);
  text = std::move(out);
}

// Each placeholder a space. A match begins with "\\(", "${", "%" or "{",
// each the start of one branch alone, so the engine is asked only there,
// and only where the branch can end: "\\(" and "${" read on to the first
// ")" or "}", and tried from each of many openings with none after them,
// they would read the rest of the text from each.
std::string withoutPlaceholders(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  UTF8PatternSearch search(placeholderMatcher(), text);
  std::size_t copied = 0;
  NextOccurrence closeParenthesis(text, ")");
  NextOccurrence closeBrace(text, "}");
  for (std::size_t at = text.find_first_of("\\$%{"); at != std::string::npos;
       at = text.find_first_of("\\$%{", at + 1)) {
    if (at < copied) continue;
    std::size_t limit = std::string::npos;
    const char c = text[at];
    if (c == '\\' || c == '$') {
      const bool opens = at + 1 < text.size() && text[at + 1] == (c == '\\' ? '(' : '{');
      const std::size_t close =
          opens ? (c == '\\' ? closeParenthesis : closeBrace).from(at + 2) : std::string::npos;
      if (close == std::string::npos) continue;
      limit = close + 1;
    } else if (c == '%') {
      limit = std::min(at + 2, text.size());
    } else {
      limit = at + 1;
      while (limit < text.size() && ((text[limit] >= 'a' && text[limit] <= 'z') || text[limit] == '_')) ++limit;
      limit = std::min(limit + 1, text.size());
    }
    if (!search.matchesAt(at, limit)) continue;
    out.append(text, copied, at - copied);
    out.push_back(' ');
    copied = search.end();
  }
  out.append(text, copied, std::string::npos);
  return out;
}

bool isKeptCharacter(char32_t c) {
  if (c < 0x80) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '$' || c == '.' ||
           c == ',' || c == '%' || c == '/' || c == ' ';
  }
  if (c == U'€' || c == U'£' || c == U'¥') return true;
  using Category = UnicodeText::GeneralCategory;
  switch (UnicodeText::generalCategory(c)) {
    case Category::Lu:
    case Category::Ll:
    case Category::Lt:
    case Category::Lm:
    case Category::Lo:
    case Category::Nd:
    case Category::Nl:
    case Category::No:
      return true;
    default:
      return false;
  }
}

}  // namespace

// The index's values and the clue's texts, ready for comparison. Named, not
// file-local, since the matcher's shared state holds them.
namespace SourceMatching {

// Each user-perceived character as a number: a lone code point as itself,
// a cluster of several as a number past the last code point, the same for
// equal clusters. The numbers of the index's clusters are fixed when the
// matcher is made; a clue's new clusters get numbers of their own.
class ClusterCodes {
 public:
  // New clusters are numbered in `grown` when it is given (it must be
  // `known` itself), else in a table of this object's own.
  ClusterCodes(const std::unordered_map<std::string, std::uint32_t>& known,
               std::unordered_map<std::string, std::uint32_t>* grown)
      : known_(known), grown_(grown) {}

  std::uint32_t code(std::string_view cluster) {
    std::string key(cluster);
    if (const auto found = known_.find(key); found != known_.end()) return found->second;
    const auto number = static_cast<std::uint32_t>(firstCode + known_.size() + own_.size());
    return (grown_ != nullptr ? *grown_ : own_).emplace(std::move(key), number).first->second;
  }

 private:
  static constexpr std::uint32_t firstCode = 0x110000;
  const std::unordered_map<std::string, std::uint32_t>& known_;
  std::unordered_map<std::string, std::uint32_t>* grown_;
  std::unordered_map<std::string, std::uint32_t> own_;
};

struct Span {
  std::uint32_t start;
  std::uint32_t size;
};

struct NormalText {
  std::string text;
  std::vector<std::uint32_t> codes;        // one per user-perceived character
  std::vector<std::uint32_t> clusterEnds;  // byte offsets, only when a cluster spans several code points
  std::uint64_t characters = 0;            // one bit per group of character codes present
  std::vector<Span> words;                 // distinct, in order of first appearance
  std::uint64_t wordBits = 0;              // one bit per group of word hashes present

  std::size_t length() const { return codes.size(); }
  std::string_view word(Span span) const { return std::string_view(text).substr(span.start, span.size); }

  // Whether a match of valid UTF-8 may start or end at this offset: it sits
  // on a code point boundary already, so only clusters of several code
  // points can rule it out.
  bool isBoundary(std::size_t offset) const {
    return clusterEnds.empty() || offset == 0 ||
           std::binary_search(clusterEnds.begin(), clusterEnds.end(), static_cast<std::uint32_t>(offset));
  }
  bool beginsWith(const NormalText& other) const {
    return text.starts_with(other.text) && isBoundary(other.text.size());
  }
  bool contains(const NormalText& other) const {
    for (std::size_t at = text.find(other.text); at != std::string::npos; at = text.find(other.text, at + 1)) {
      if (isBoundary(at) && isBoundary(at + other.text.size())) return true;
    }
    return false;
  }
};

std::uint64_t bitOf(std::uint64_t value) {
  return std::uint64_t{1} << ((value * 0x9E3779B97F4A7C15ull) >> 58);
}

NormalText prepare(std::string text, ClusterCodes& clusters) {
  NormalText prepared;
  prepared.text = std::move(text);
  const std::string_view view = prepared.text;
  // In ASCII every byte is a character of its own, but for CR LF.
  if (UnicodeText::isASCII(view) && view.find("\r\n") == std::string_view::npos) {
    prepared.codes.assign(view.begin(), view.end());
  } else {
    const std::vector<std::string_view> pieces = UnicodeText::graphemeClusters(view);
    prepared.codes.reserve(pieces.size());
    bool multiple = false;
    for (std::string_view piece : pieces) {
      std::size_t i = 0;
      const char32_t first = UnicodeText::nextCodePoint(piece, i);
      if (i == piece.size()) {
        prepared.codes.push_back(first);
      } else {
        prepared.codes.push_back(clusters.code(piece));
        multiple = true;
      }
    }
    if (multiple) {
      for (std::string_view piece : pieces)
        prepared.clusterEnds.push_back(static_cast<std::uint32_t>(piece.data() + piece.size() - view.data()));
    }
  }
  for (std::uint32_t code : prepared.codes) prepared.characters |= bitOf(code);
  for (std::size_t start = 0; start < view.size();) {
    std::size_t end = view.find(' ', start);
    if (end == std::string_view::npos) end = view.size();
    if (end > start) {
      const Span span{static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(end - start)};
      const std::string_view word = view.substr(start, end - start);
      if (std::none_of(prepared.words.begin(), prepared.words.end(),
                       [&](Span other) { return prepared.word(other) == word; })) {
        prepared.words.push_back(span);
        prepared.wordBits |= bitOf(std::hash<std::string_view>{}(word));
      }
    }
    start = end + 1;
  }
  return prepared;
}

// --- Distance ------------------------------------------------------------------

// The Levenshtein distance when it is at most `limit`, else limit + 1; two
// rows of the table, and only the cells within `limit` of the diagonal.
template <class T>
std::size_t boundedDistance(std::span<const T> a, std::span<const T> b, std::size_t limit) {
  if (a.size() < b.size()) std::swap(a, b);
  if (a.size() - b.size() > limit) return limit + 1;
  if (b.empty()) return a.size();
  const std::size_t beyond = limit + 1;
  // Kept between calls: the matcher compares one text with many.
  thread_local std::vector<std::size_t> previous;
  thread_local std::vector<std::size_t> current;
  previous.resize(b.size() + 1);
  current.resize(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) previous[j] = std::min(j, beyond);
  for (std::size_t i = 1; i <= a.size(); ++i) {
    const std::size_t from = i > limit ? i - limit : 1;
    const std::size_t to = std::min(b.size(), i + limit);
    current[0] = std::min(i, beyond);
    if (from > 1) current[from - 1] = beyond;
    std::size_t best = current[0];
    for (std::size_t j = from; j <= to; ++j) {
      const std::size_t substitution = previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
      const std::size_t deletion = previous[j] + 1;
      const std::size_t insertion = current[j - 1] + 1;
      current[j] = std::min({substitution, deletion, insertion, beyond});
      best = std::min(best, current[j]);
    }
    if (to < b.size()) current[to + 1] = beyond;
    if (best >= beyond) return beyond;
    std::swap(previous, current);
  }
  return std::min(previous[b.size()], beyond);
}

// The distance as the edit-distance rule gives it, or limit + 1 when it is
// over `limit`.
template <class T>
std::size_t distanceWithin(std::span<const T> a, std::span<const T> b, std::size_t limit) {
  if (a.empty() || b.empty()) return std::min(std::max(a.size(), b.size()), limit + 1);
  const std::size_t longer = std::max(a.size(), b.size());
  const std::size_t shorter = std::min(a.size(), b.size());
  if (longer - shorter > longer / 2) return std::min(longer, limit + 1);
  return boundedDistance(a, b, limit);
}

std::optional<double> similarityOf(const NormalText& x, const NormalText& y) {
  const std::size_t lx = x.length();
  const std::size_t ly = y.length();
  if (lx == 0 || ly == 0) return std::nullopt;
  // A text holds another only when it holds each of its characters; the
  // bits say so for most pairs before any bytes are compared.
  const bool xMayBeInY = (x.characters & ~y.characters) == 0;
  const bool yMayBeInX = (y.characters & ~x.characters) == 0;
  if (lx >= 4 && xMayBeInY && y.beginsWith(x)) return 0.1 + 0.9 * static_cast<double>(lx) / static_cast<double>(ly);
  if (ly >= 4 && yMayBeInX && x.beginsWith(y)) return 0.6;
  if (ly >= 4 && ((lx >= ly && yMayBeInX && x.contains(y)) || (ly >= lx && xMayBeInY && y.contains(x)))) return 0.5;
  const std::size_t longer = std::max(lx, ly);
  // Alike means a distance of at most a fifth of the longer length; the
  // limit leaves room for rounding, the final test decides.
  const std::size_t limit = longer / 5 + 1;
  if (std::max(lx, ly) - std::min(lx, ly) > limit) return std::nullopt;
  // Each group of characters that only one text holds costs an edit.
  const auto onlyInX = static_cast<std::size_t>(std::popcount(x.characters & ~y.characters));
  const auto onlyInY = static_cast<std::size_t>(std::popcount(y.characters & ~x.characters));
  if (std::max(onlyInX, onlyInY) > limit) return std::nullopt;
  const std::size_t d = distanceWithin(std::span(x.codes), std::span(y.codes), limit);
  if (d > limit) return std::nullopt;
  const double r = 1.0 - static_cast<double>(d) / static_cast<double>(longer);
  if (r >= SourceMatcher::leastSimilarity) return r;
  return std::nullopt;
}

}  // namespace SourceMatching

namespace {

// --- Scores ----------------------------------------------------------------------

struct Scored {
  double total = 0;
  std::int64_t line = 0;
  std::vector<std::string> reasons;  // without repeats, in order of first addition
};

using ScoreTable = std::unordered_map<std::string, Scored>;

void addScore(ScoreTable& table, const ProjectIndex::Entry& entry, std::string reason, double points) {
  Scored& scored = table[entry.file + ":" + std::to_string(entry.line)];
  scored.line = entry.line;
  scored.total += points;
  if (std::find(scored.reasons.begin(), scored.reasons.end(), reason) == scored.reasons.end())
    scored.reasons.push_back(std::move(reason));
}

std::string inQuotes(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out.append(1, '"').append(text).append(1, '"');
  return out;
}

std::vector<ScoredLocation> rankedLocations(const ScoreTable& table, std::size_t limit) {
  std::vector<ScoredLocation> ranked;
  ranked.reserve(table.size());
  for (const auto& [key, scored] : table) {
    std::string reason;
    for (const std::string& part : scored.reasons) reason.append(reason.empty() ? "" : ", ").append(part);
    ranked.push_back(ScoredLocation{key.substr(0, key.rfind(':')), scored.line, std::min(scored.total, 1.0),
                                    scored.reasons.empty() ? std::nullopt : std::optional(std::move(reason))});
  }
  std::sort(ranked.begin(), ranked.end(), [](const ScoredLocation& a, const ScoredLocation& b) {
    if (a.score != b.score) return a.score > b.score;
    if (a.file != b.file) return a.file < b.file;
    return a.line < b.line;
  });
  if (ranked.size() > limit) ranked.resize(limit);
  return ranked;
}

}  // namespace

// The index's string values, each normalised once.
struct SourceMatcher::Prepared {
  std::vector<SourceMatching::NormalText> values;  // distinct
  struct StringEntry {
    std::size_t entry;     // in the index
    std::uint32_t value;   // in `values`
  };
  std::vector<StringEntry> strings;  // in index order
  std::unordered_map<std::string, std::uint32_t> clusterCodes;
  // What ProjectIndex::lookup finds for identifiers (with resource ids) and
  // for type names, by lookup key: the entries in index order.
  std::unordered_map<std::string, std::vector<std::size_t>> identifiers;
  std::unordered_map<std::string, std::vector<std::size_t>> types;
};

SourceMatcher::SourceMatcher(ProjectIndex index) : SourceMatcher(std::make_shared<const ProjectIndex>(std::move(index))) {}

SourceMatcher::SourceMatcher(std::shared_ptr<const ProjectIndex> index) : index_(std::move(index)) {
  using namespace SourceMatching;
  if (!index_) index_ = std::make_shared<const ProjectIndex>();
  auto prepared = std::make_shared<Prepared>();
  ClusterCodes clusters(prepared->clusterCodes, &prepared->clusterCodes);
  std::unordered_map<std::string, std::uint32_t> seen;
  for (std::size_t i = 0; i < index_->entries.size(); ++i) {
    const ProjectIndex::Entry& entry = index_->entries[i];
    if (entry.kind == Kind::identifier || entry.kind == Kind::resourceID) {
      prepared->identifiers[ProjectIndex::lookupKey(entry.value)].push_back(i);
      continue;
    }
    if (entry.kind == Kind::type) {
      prepared->types[ProjectIndex::lookupKey(entry.value)].push_back(i);
      continue;
    }
    if (entry.kind != Kind::string) continue;
    std::string normal = normalize(entry.value);
    auto [found, added] = seen.emplace(normal, static_cast<std::uint32_t>(prepared->values.size()));
    if (added) prepared->values.push_back(prepare(std::move(normal), clusters));
    prepared->strings.push_back({i, found->second});
  }
  prepared_ = std::move(prepared);
}

bool SourceMatcher::isStopName(std::string_view name) {
  return std::find(stopNames.begin(), stopNames.end(), name) != stopNames.end();
}

SourceMatcher::Clue SourceMatcher::clue(const Target& target, const std::optional<ScreenInfo>& screen) {
  Clue clue;
  if (target.label) clue.texts.push_back(*target.label);
  if (target.accessibilityId) clue.identifiers.push_back(*target.accessibilityId);
  if (target.typeName) clue.typeNames.push_back(*target.typeName);
  clue.typeNames.insert(clue.typeNames.end(), target.ancestors.begin(), target.ancestors.end());
  if (screen) {
    for (const std::optional<std::string>* hint : {&screen->name, &screen->viewController, &screen->route}) {
      if (*hint) clue.screenHints.push_back(**hint);
    }
  }
  return clue;
}

std::string SourceMatcher::normalize(std::string_view text) {
  // Composed first, so that canonically equivalent texts read alike below.
  std::string lower = UnicodeText::lowercased(UnicodeText::nfc(text));
  replaceAll(lower, "\u2026", "");
  replaceAll(lower, "...", "");
  replaceAll(lower, "\\n", " ");
  if (lower.find_first_of("\\$%{") != std::string::npos) lower = withoutPlaceholders(lower);
  std::string words;
  words.reserve(lower.size());
  bool pendingSpace = false;
  for (std::size_t i = 0; i < lower.size();) {
    const char32_t c = UnicodeText::nextCodePoint(lower, i);
    if (c == U' ' || !isKeptCharacter(c)) {
      pendingSpace = !words.empty();
      continue;
    }
    if (pendingSpace) words.push_back(' ');
    pendingSpace = false;
    UnicodeText::appendUTF8(words, c);
  }
  return UnicodeText::nfc(UnicodeText::trimmedWhiteSpace(words));
}

std::optional<double> SourceMatcher::similarity(std::string_view clueText, std::string_view sourceText) {
  using namespace SourceMatching;
  const std::unordered_map<std::string, std::uint32_t> none;
  ClusterCodes clusters(none, nullptr);
  return similarityOf(prepare(std::string(clueText), clusters), prepare(std::string(sourceText), clusters));
}

std::size_t SourceMatcher::editDistance(std::span<const std::string_view> a, std::span<const std::string_view> b) {
  using namespace SourceMatching;
  return distanceWithin(a, b, std::max(a.size(), b.size()));
}

std::vector<ScoredLocation> SourceMatcher::candidates(const Clue& clue, std::size_t limit) const {
  using namespace SourceMatching;
  const std::vector<ProjectIndex::Entry>& entries = index_->entries;
  ScoreTable table;

  const auto lookup = [&](const std::unordered_map<std::string, std::vector<std::size_t>>& found,
                          std::string_view query) -> std::span<const std::size_t> {
    const auto at = found.find(ProjectIndex::lookupKey(query));
    if (at == found.end()) return {};
    return at->second;
  };
  for (const std::string& identifier : clue.identifiers) {
    if (identifier.empty()) continue;
    for (std::size_t i : lookup(prepared_->identifiers, identifier))
      addScore(table, entries[i], "id " + identifier, identifierPoints);
  }

  ClusterCodes clusters(prepared_->clusterCodes, nullptr);
  const std::vector<NormalText>& values = prepared_->values;
  // What each distinct value earns for the clue text at hand; the entries
  // then take their points in index order.
  enum class Earned : std::uint8_t { nothing, exactText, similarText, sharedWords };
  std::vector<std::pair<Earned, double>> earned(values.size());
  for (const std::string& text : clue.texts) {
    const NormalText t = prepare(normalize(text), clusters);
    if (t.length() < 2) continue;
    for (std::size_t v = 0; v < values.size(); ++v) {
      if (values[v].text == t.text) {
        earned[v] = {Earned::exactText, exactTextPoints};
      } else if (const std::optional<double> s = similarityOf(t, values[v])) {
        earned[v] = {Earned::similarText, similarTextWeight * *s};
      } else {
        earned[v] = {Earned::nothing, 0};
      }
    }
    bool scored = false;
    for (const Prepared::StringEntry& s : prepared_->strings) {
      const auto [how, points] = earned[s.value];
      const ProjectIndex::Entry& entry = entries[s.entry];
      if (how == Earned::exactText) addScore(table, entry, "text " + inQuotes(text), points);
      if (how == Earned::similarText) addScore(table, entry, "similar text " + inQuotes(entry.value), points);
      scored = scored || how != Earned::nothing;
    }
    if (scored || t.length() < 7) continue;

    std::vector<std::string_view> wanted;
    for (Span span : t.words) {
      const std::string_view word = t.word(span);
      if (UnicodeText::graphemeCount(word) >= 3) wanted.push_back(word);
    }
    if (wanted.empty()) continue;
    std::vector<std::uint64_t> wantedBits;
    for (std::string_view word : wanted) wantedBits.push_back(bitOf(std::hash<std::string_view>{}(word)));
    const double needed = leastSharedWords * static_cast<double>(wanted.size());
    for (std::size_t v = 0; v < values.size(); ++v) {
      const NormalText& value = values[v];
      earned[v] = {Earned::nothing, 0};
      std::size_t possible = 0;
      for (std::uint64_t bit : wantedBits) possible += (value.wordBits & bit) != 0 ? 1 : 0;
      if (static_cast<double>(possible) < needed) continue;
      std::size_t shared = 0;
      for (std::string_view word : wanted) {
        shared += std::any_of(value.words.begin(), value.words.end(), [&](Span w) { return value.word(w) == word; });
      }
      const double share = static_cast<double>(shared) / static_cast<double>(wanted.size());
      if (share >= leastSharedWords) earned[v] = {Earned::sharedWords, sharedWordsWeight * share};
    }
    for (const Prepared::StringEntry& s : prepared_->strings) {
      const auto [how, points] = earned[s.value];
      if (how == Earned::sharedWords) addScore(table, entries[s.entry], "words from " + inQuotes(text), points);
    }
  }

  for (std::size_t i = 0; i < std::min(typeNamesScored, clue.typeNames.size()); ++i) {
    const std::string& name = clue.typeNames[i];
    if (isStopName(name)) continue;
    for (std::size_t e : lookup(prepared_->types, name))
      addScore(table, entries[e], "type " + name, typeNamePoints / static_cast<double>(i + 1));
  }

  std::vector<std::string> hints;
  for (const std::vector<std::string>* list : {&clue.screenHints, &clue.typeNames}) {
    for (const std::string& hint : *list) {
      std::string lower = UnicodeText::lowercased(hint);
      if (UnicodeText::graphemeCount(lower) < 4 || isStopName(lower)) continue;
      replaceAll(lower, "controller", "");
      replaceAll(lower, "hosting", "");
      hints.push_back(std::move(lower));
    }
  }
  if (!hints.empty()) {
    for (auto& [key, scored] : table) {
      const std::string file = UnicodeText::lowercased(std::string_view(key).substr(0, key.find(':')));
      const std::string_view name = PathText::lastComponent(file);
      const auto match = std::find_if(hints.begin(), hints.end(), [&](const std::string& hint) {
        return !hint.empty() && name.find(hint) != std::string_view::npos;
      });
      if (match == hints.end()) continue;
      scored.total += screenPoints;
      if (std::find(scored.reasons.begin(), scored.reasons.end(), "file matches screen") == scored.reasons.end())
        scored.reasons.emplace_back("file matches screen");
    }
  }

  return rankedLocations(table, limit);
}

}  // namespace Kestrel
