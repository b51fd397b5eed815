// Taking the wraps out of a Dart text in one pass.
//
// Searching the text afresh after each wrap taken out reads the rest of the
// text once per wrap. Here the text stays as it came, with the bytes taken
// out marked, and is read as the scanners read it (FlutterDartReading): from
// a byte that is code, a comment or a string opening there is passed over
// whole; any other byte is code, and the reading goes on to the next one.
// Where the reading goes from a byte that is code depends only on the bytes
// from there on (and, for a quote or an "r", on whether an "r" prefix stands
// before it), not on how the reading came there. So what reading on from
// such a byte finds (where a comment or string ends, the ")" that closes a
// level, the first byte that is code and not blank, the first comma at a
// depth) holds for every reading that comes to that byte, until a byte it
// read is taken out. Each finding is kept with the range of bytes it read
// and the count of bytes taken out of that range when it was made, and used
// while that count stands.
//
// The search reads on from where it stands. After a wrap is taken out it
// steps back over what read the bytes taken out (one step at most: the step
// from the byte before the name, or the empty string just before it), so
// that the bytes that now meet are read as a fresh search would read them,
// and goes on. So the search stands on each byte once, but for that one
// step taken again after a wrap goes. A wrap's argument, read to its ")"
// and its commas, is read once, for the outermost wrap; a wrap nested in it,
// and any reading that comes back to bytes read before, meets what was kept
// within a few bytes (a finding is kept for every 32nd byte a reading stands
// on).

#include "KestrelCore/Installers/Flutter/FlutterWrapRemoval.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "KestrelCore/Installers/Flutter/FlutterDartReading.hpp"
#include "KestrelProtocol/Support/UnicodeText.hpp"

namespace Kestrel {
namespace {

using FlutterDartReading::isBlank;
using FlutterDartReading::none;

constexpr std::string_view removedName = "QuiboFlutter.wrap";
// A reading keeps what it found for one byte in this many it stands on.
constexpr std::size_t keptEvery = 32;

// The offsets 0 to size - 1, all present at first, that only lose members:
// the next and the previous member of an offset and how many were taken out
// of a range, each in a few steps (a bit per offset, with a bit per word of
// bits above it, and a tree of counts per word).
class RemainingOffsets {
 public:
  explicit RemainingOffsets(std::size_t size) : size_(size) {
    std::size_t bits = size;
    do {
      const std::size_t words = (bits + 63) / 64;
      std::vector<std::uint64_t> level(words, ~std::uint64_t{0});
      if (bits % 64 != 0) level.back() = (std::uint64_t{1} << (bits % 64)) - 1;
      levels_.push_back(std::move(level));
      bits = words;
    } while (bits > 1);
    counts_.assign(levels_[0].size() + 1, 0);
  }

  std::size_t size() const { return size_; }
  std::uint64_t takeOuts() const { return takeOuts_; }

  // The first member at or after `i`; size() when none.
  std::size_t atOrAfter(std::size_t i) const {
    if (i >= size_) return size_;
    const std::uint64_t here = levels_[0][i / 64] >> (i % 64);
    if (here != 0) return i + static_cast<std::size_t>(std::countr_zero(here));
    const std::size_t found = next(0, i);
    return found == none ? size_ : found;
  }

  // The members in order, in runs of consecutive offsets: `visit(from, to)`.
  template <typename Visit>
  void eachRun(const Visit& visit) const {
    std::size_t from = atOrAfter(0);
    while (from < size_) {
      const std::size_t word = from / 64;
      const std::uint64_t absent = ~(levels_[0][word] >> (from % 64));
      const std::size_t to = absent == 0 ? (word + 1) * 64 : from + static_cast<std::size_t>(std::countr_zero(absent));
      visit(from, std::min(to, size_));
      from = atOrAfter(std::min(to, size_));
    }
  }

  // The last member at or before `i`; none when none.
  std::size_t atOrBefore(std::size_t i) const {
    if (i == none || size_ == 0) return none;
    return previous(0, std::min(i, size_ - 1));
  }

  void takeOut(std::size_t i) {
    std::size_t word = i / 64;
    levels_[0][word] &= ~(std::uint64_t{1} << (i % 64));
    for (std::size_t k = word + 1; k < counts_.size(); k += k & (~k + 1)) ++counts_[k];
    for (std::size_t level = 0; level + 1 < levels_.size() && levels_[level][word] == 0; ++level) {
      levels_[level + 1][word / 64] &= ~(std::uint64_t{1} << (word % 64));
      word /= 64;
    }
    ++takeOuts_;
  }

  // How many offsets of [from, to] were taken out.
  std::size_t takenOutOf(std::size_t from, std::size_t to) const { return takenBefore(to + 1) - takenBefore(from); }

 private:
  std::size_t next(std::size_t level, std::size_t i) const {
    const std::vector<std::uint64_t>& words = levels_[level];
    const std::size_t word = i / 64;
    if (word >= words.size()) return none;
    const std::uint64_t here = words[word] & (~std::uint64_t{0} << (i % 64));
    if (here != 0) return word * 64 + static_cast<std::size_t>(std::countr_zero(here));
    if (level + 1 == levels_.size()) return none;
    const std::size_t later = next(level + 1, word + 1);
    if (later == none) return none;
    return later * 64 + static_cast<std::size_t>(std::countr_zero(words[later]));
  }

  std::size_t previous(std::size_t level, std::size_t i) const {
    const std::vector<std::uint64_t>& words = levels_[level];
    const std::size_t word = i / 64;
    const std::uint64_t here = words[word] & (~std::uint64_t{0} >> (63 - i % 64));
    if (here != 0) return word * 64 + 63 - static_cast<std::size_t>(std::countl_zero(here));
    if (word == 0 || level + 1 == levels_.size()) return none;
    const std::size_t earlier = previous(level + 1, word - 1);
    if (earlier == none) return none;
    return earlier * 64 + 63 - static_cast<std::size_t>(std::countl_zero(words[earlier]));
  }

  std::size_t takenBefore(std::size_t end) const {
    std::size_t taken = 0;
    for (std::size_t k = end / 64; k > 0; k -= k & (~k + 1)) taken += counts_[k];
    if (end % 64 != 0) {
      const std::uint64_t below = levels_[0][end / 64] & ((std::uint64_t{1} << (end % 64)) - 1);
      taken += end % 64 - static_cast<std::size_t>(std::popcount(below));
    }
    return taken;
  }

  std::size_t size_;
  std::vector<std::vector<std::uint64_t>> levels_;
  std::vector<std::uint32_t> counts_;  // taken out per word of the lowest level, as a Fenwick tree
  std::uint64_t takeOuts_ = 0;
};

// What reading on from a byte found, kept with what it read: the bytes up to
// `last`, of which `taken` had been taken out (`takeOuts` counts all taken
// out of the text at the time), and whether an "r" prefix bore on the byte.
template <typename Finding>
struct Kept {
  Finding finding{};
  std::size_t last = 0;
  std::size_t taken = 0;
  std::uint64_t takeOuts = 0;
  bool prefix = false;
};

// Where a level ends, read on from one of its bytes: the ")" that closes it
// (none when the text ends first), and the depth of brackets of every kind
// at its end and at its commas, counted from that byte (no comma when
// commaLow > commaHigh).
struct LevelEnd {
  std::size_t close = none;
  int net = 0;
  int commaLow = std::numeric_limits<int>::max();
  int commaHigh = std::numeric_limits<int>::min();

  bool mayHoldComma(int depth) const { return commaLow <= depth && depth <= commaHigh; }
};

// Findings kept by a key: a bit per byte says whether one may be kept for it.
template <typename Key, typename Finding>
class KeptFindings {
 public:
  explicit KeptFindings(std::size_t size) : present_((size + 63) / 64, 0) {}

  const Kept<Finding>* find(std::size_t byte, Key key) const {
    if ((present_[byte / 64] >> (byte % 64) & 1) == 0) return nullptr;
    const auto found = findings_.find(key);
    return found == findings_.end() ? nullptr : &found->second;
  }

  void keep(std::size_t byte, Key key, const Kept<Finding>& kept) {
    present_[byte / 64] |= std::uint64_t{1} << (byte % 64);
    findings_.insert_or_assign(key, kept);
  }

 private:
  struct Hash {
    std::size_t operator()(const Key& key) const {
      if constexpr (std::is_same_v<Key, std::size_t>) {
        return std::hash<std::size_t>{}(key);
      } else {
        return std::hash<std::size_t>{}(key.first * 0x9E3779B97F4A7C15ULL ^ static_cast<std::size_t>(key.second));
      }
    }
  };
  std::vector<std::uint64_t> present_;
  std::unordered_map<Key, Kept<Finding>, Hash> findings_;
};

class Reading {
 public:
  explicit Reading(std::string_view text)
      : text_(text),
        remaining_(text.size()),
        lineFeeds_(lineFeedsOf(text)),
        remainingFeeds_(lineFeeds_.size()),
        passages_(text.size()),
        levels_(text.size()),
        significant_(text.size()),
        commas_(text.size()) {}

  FlutterWrapRemoval run();

  // The text with the bytes taken out so far, as FlutterDartReading reads texts.
  int at(std::size_t i) const { return i < text_.size() ? static_cast<unsigned char>(text_[i]) : -1; }
  std::size_t after(std::size_t i) const { return i >= text_.size() ? text_.size() : remaining_.atOrAfter(i + 1); }
  std::size_t before(std::size_t i) const { return i == 0 ? none : remaining_.atOrBefore(i - 1); }
  std::size_t end() const { return text_.size(); }
  std::size_t feedAtOrAfter(std::size_t i) const {
    const auto feed = std::lower_bound(lineFeeds_.begin(), lineFeeds_.end(), i);
    const std::size_t left = remainingFeeds_.atOrAfter(static_cast<std::size_t>(feed - lineFeeds_.begin()));
    return left < lineFeeds_.size() ? lineFeeds_[left] : text_.size();
  }

 private:
  struct Call {
    std::size_t name = 0;
    std::size_t open = 0;
    std::size_t close = 0;
  };

  // A step of the search: the byte it stood on, where it went next, the last
  // byte the step read, and whether the byte is code and not blank.
  struct Step {
    std::size_t at = 0;
    std::size_t next = 0;
    std::size_t last = 0;
    bool significant = false;
  };

  enum class Match { none, call, ends };

  static std::vector<std::size_t> lineFeedsOf(std::string_view text) {
    std::vector<std::size_t> feeds;
    for (std::size_t i = text.find('\n'); i != std::string_view::npos; i = text.find('\n', i + 1)) feeds.push_back(i);
    return feeds;
  }

  std::size_t lastByte() const { return text_.size() - 1; }

  void takeOut(std::size_t i) {
    remaining_.takeOut(i);
    if (text_[i] == '\n') {
      const auto feed = std::lower_bound(lineFeeds_.begin(), lineFeeds_.end(), i);
      remainingFeeds_.takeOut(static_cast<std::size_t>(feed - lineFeeds_.begin()));
    }
  }

  template <typename Finding>
  Kept<Finding> kept(std::size_t from, std::size_t last, Finding finding) const {
    last = std::min(last, lastByte());
    return {finding, last, remaining_.takenOutOf(from, last), remaining_.takeOuts(),
            FlutterDartReading::hasRawPrefix(*this, from)};
  }

  template <typename Finding>
  bool holds(std::size_t from, const Kept<Finding>* kept) const {
    if (kept == nullptr || kept->prefix != FlutterDartReading::hasRawPrefix(*this, from)) return false;
    return kept->takeOuts == remaining_.takeOuts() || remaining_.takenOutOf(from, kept->last) == kept->taken;
  }

  // Where the comment or string opening at `i` ends, and the last byte read
  // to tell so.
  FlutterDartReading::PassageEnd passage(std::size_t i);

  // The byte the reading goes to from `i`, and whether `i` is code.
  std::pair<std::size_t, bool> stepFrom(std::size_t i) {
    if (FlutterDartReading::opensPassage(*this, i)) return {passage(i).end, false};
    return {after(i), true};
  }

  LevelEnd levelFrom(std::size_t start);
  std::size_t significantFrom(std::size_t start);
  std::size_t commaFrom(std::size_t start, int depth);
  std::size_t nonWhiteAfter(std::size_t comma) const;

  Match matchAt(std::size_t name, Call& call);
  std::optional<Call> nextCall();
  void record(const Step& step);
  const Step& step(std::size_t k) const;  // the k-th kept step, oldest first
  std::size_t lastSignificant() const;
  void stepBackBefore(std::size_t takenFrom);

  // A level being read by levelFrom: every 32nd byte stood on is noted, with
  // the depth before it and the depths of the commas from there to the next
  // one noted (a "(" brings those of its level).
  struct LevelFrame {
    struct Noted {
      std::size_t at;
      int depth;
      int commaLow = std::numeric_limits<int>::max();
      int commaHigh = std::numeric_limits<int>::min();

      void addCommas(int low, int high) {
        commaLow = std::min(commaLow, low);
        commaHigh = std::max(commaHigh, high);
      }
    };
    std::vector<Noted> noted;
    std::size_t visits = 0;
    int depth = 0;
  };

  std::string_view text_;
  RemainingOffsets remaining_;
  std::vector<std::size_t> lineFeeds_;
  RemainingOffsets remainingFeeds_;  // by index into lineFeeds_
  KeptFindings<std::size_t, FlutterDartReading::PassageEnd> passages_;
  KeptFindings<std::size_t, LevelEnd> levels_;
  KeptFindings<std::size_t, std::size_t> significant_;
  KeptFindings<std::pair<std::size_t, int>, std::size_t> commas_;  // by byte and depth sought

  // The search's last steps. Taking bytes out undoes the steps that read
  // them: a step reads no further than the byte the next one stands on, and
  // the bytes taken out lie beyond every step, so only the last step can be
  // undone. The last few are kept, and the last byte that is code and not
  // blank before them.
  std::array<Step, 4> steps_{};
  std::size_t firstStep_ = 0;
  std::size_t stepCount_ = 0;
  std::size_t significantBefore_ = none;
  std::size_t cursor_ = 0;
  std::size_t searchFrom_ = 0;
  std::vector<LevelFrame> levelFrames_;
};

FlutterDartReading::PassageEnd Reading::passage(std::size_t i) {
  if (const Kept<FlutterDartReading::PassageEnd>* known = passages_.find(i, i); holds(i, known)) {
    // The byte after the passage may have been taken out since.
    return {remaining_.atOrAfter(known->finding.end), known->finding.last};
  }
  const FlutterDartReading::PassageEnd found = FlutterDartReading::passageEnd(*this, i, [this](std::size_t nested) {
    const Kept<FlutterDartReading::PassageEnd>* known = passages_.find(nested, nested);
    return holds(nested, known) ? remaining_.atOrAfter(known->finding.end) : none;
  });
  passages_.keep(i, i, kept(i, found.last, found));
  return found;
}

LevelEnd Reading::levelFrom(std::size_t start) {
  // One frame per level entered (their storage kept from call to call);
  // once a level ends, what holds from the bytes its frame noted is kept. A
  // byte whose level end is kept ends the frame at once.
  std::size_t open = 0;
  const auto enter = [&] {
    if (open == levelFrames_.size()) levelFrames_.emplace_back();
    levelFrames_[open].noted.clear();
    levelFrames_[open].visits = 0;
    levelFrames_[open].depth = 0;
    ++open;
  };
  enter();
  std::size_t at = start;
  for (;;) {
    LevelFrame& frame = levelFrames_[open - 1];
    LevelEnd rest;  // what lies from `at` on, counted from there
    if (at < end()) {
      if (const Kept<LevelEnd>* known = levels_.find(at, at); holds(at, known)) {
        rest = known->finding;
      } else {
        const auto [next, code] = stepFrom(at);
        const int c = code ? this->at(at) : -1;
        if (c == ')') {
          rest.close = at;
        } else {
          if (frame.visits++ % keptEvery == 0) frame.noted.push_back({at, frame.depth});
          if (c == '[' || c == '{') ++frame.depth;
          if (c == ']' || c == '}') --frame.depth;
          if (c == ',') frame.noted.back().addCommas(frame.depth, frame.depth);
          if (c == '(') enter();
          at = next;
          continue;
        }
      }
    }
    // The level ends: keep what holds from the bytes noted, then hand its end
    // to the level around it.
    const int depth = frame.depth + rest.net;
    LevelFrame::Noted all{at, 0};
    if (rest.commaLow <= rest.commaHigh) all.addCommas(rest.commaLow + frame.depth, rest.commaHigh + frame.depth);
    for (auto noted = frame.noted.rbegin(); noted != frame.noted.rend(); ++noted) {
      all.addCommas(noted->commaLow, noted->commaHigh);
      LevelEnd from{rest.close, depth - noted->depth};
      if (all.commaLow <= all.commaHigh) {
        from.commaLow = all.commaLow - noted->depth;
        from.commaHigh = all.commaHigh - noted->depth;
      }
      levels_.keep(noted->at, noted->at, kept(noted->at, rest.close == none ? lastByte() : rest.close, from));
    }
    const LevelEnd ended{rest.close, depth, all.commaLow, all.commaHigh};
    if (--open == 0) return ended;
    if (ended.close == none) {
      // The text ends within this level, so within every level around it.
      at = end();
      continue;
    }
    LevelFrame& outer = levelFrames_[open - 1];
    if (ended.commaLow <= ended.commaHigh) {
      outer.noted.back().addCommas(ended.commaLow + outer.depth + 1, ended.commaHigh + outer.depth + 1);
    }
    outer.depth += ended.net;
    at = after(ended.close);
  }
}

std::size_t Reading::significantFrom(std::size_t start) {
  std::vector<std::size_t> noted;
  std::size_t at = start;
  std::size_t found = none;
  for (std::size_t visits = 0; at < end(); ++visits) {
    if (const Kept<std::size_t>* known = significant_.find(at, at); holds(at, known)) {
      found = known->finding;
      break;
    }
    const auto [next, code] = stepFrom(at);
    if (code && !isBlank(this->at(at))) {
      found = at;
      break;
    }
    if (visits % keptEvery == 0) noted.push_back(at);
    at = next;
  }
  // A "/" is code only when no "/" or "*" follows it.
  const std::size_t last = found == none ? lastByte() : this->at(found) == '/' ? after(found) : found;
  for (const std::size_t byte : noted) significant_.keep(byte, byte, kept(byte, last, found));
  return found;
}

std::size_t Reading::commaFrom(std::size_t start, int sought) {
  // As levelFrom, one frame per level entered; a level is entered only when
  // a comma in it may stand at the depth sought, and passed over otherwise.
  // The answer is kept for every 32nd byte stood on.
  struct Frame {
    std::size_t start;
    int sought;
    int depth = 0;
    std::size_t visits = 0;
    std::vector<std::pair<std::size_t, int>> noted;  // byte, depth before it
    LevelEnd entered{};                              // the level being read within this one
  };
  const auto keepAnswer = [this](const Frame& frame, std::size_t found) {
    const std::size_t last = found != none ? found : levelFrom(frame.start).close;
    for (const auto& [byte, depth] : frame.noted) {
      commas_.keep(byte, {byte, frame.sought - depth}, kept(byte, last == none ? lastByte() : last, found));
    }
  };
  if (!levelFrom(start).mayHoldComma(sought)) return none;
  std::vector<Frame> frames{{start, sought}};
  std::size_t at = start;
  for (;;) {
    Frame& frame = frames.back();
    std::size_t found = none;
    if (at < end()) {
      const std::pair<std::size_t, int> key{at, frame.sought - frame.depth};
      if (const Kept<std::size_t>* known = commas_.find(at, key); holds(at, known)) {
        found = known->finding;
      } else {
        const auto [next, code] = stepFrom(at);
        const int c = code ? this->at(at) : -1;
        if (c == ',' && frame.depth == frame.sought) {
          found = at;
        } else if (c != ')') {
          if (frame.visits++ % keptEvery == 0) frame.noted.emplace_back(at, frame.depth);
          at = next;
          if (c == '[' || c == '{') ++frame.depth;
          if (c == ']' || c == '}') --frame.depth;
          if (c == '(') {
            const LevelEnd inner = levelFrom(next);
            const int innerSought = frame.sought - frame.depth - 1;
            if (inner.close == none) {
              at = end();
            } else if (inner.mayHoldComma(innerSought)) {
              frame.entered = inner;
              frames.push_back({next, innerSought});
            } else {
              frame.depth += inner.net;
              at = after(inner.close);
            }
          }
          continue;
        }
      }
    }
    // This level's search ends. A comma found answers it and every level
    // around it; none found, the level around goes on after this one.
    for (;;) {
      keepAnswer(frames.back(), found);
      frames.pop_back();
      if (frames.empty()) return found;
      if (found == none) break;
    }
    Frame& outer = frames.back();
    outer.depth += outer.entered.net;
    at = after(outer.entered.close);
  }
}

std::size_t Reading::nonWhiteAfter(std::size_t comma) const {
  // As UnicodeText::trimmedWhiteSpace reads white space.
  std::size_t at = after(comma);
  while (at < end()) {
    const int b = this->at(at);
    if (b < 0x80) {
      if (!UnicodeText::isWhiteSpace(static_cast<char32_t>(b))) return at;
      at = after(at);
      continue;
    }
    std::string bytes;
    std::array<std::size_t, 4> offsets{};
    for (std::size_t k = at; k < end() && bytes.size() < offsets.size(); k = after(k)) {
      offsets[bytes.size()] = k;
      bytes.push_back(text_[k]);
    }
    std::size_t used = 0;
    if (!UnicodeText::isWhiteSpace(UnicodeText::nextCodePoint(bytes, used))) return at;
    at = used < bytes.size() ? offsets[used] : after(offsets[bytes.size() - 1]);
  }
  return end();
}

Reading::Match Reading::matchAt(std::size_t name, Call& call) {
  if (!FlutterDartReading::spells(*this, name, removedName)) return Match::none;
  std::size_t at = name;
  for (std::size_t k = 0; k < removedName.size(); ++k) at = after(at);
  // A fresh search looks at a name only with a byte after it, and this one
  // is the last.
  if (at >= end()) return Match::ends;
  if (const std::size_t ahead = before(name);
      ahead != none && (FlutterDartReading::isIdentifierByte(this->at(ahead)) || this->at(ahead) == '.')) {
    return Match::none;
  }
  while (at < end() && isBlank(this->at(at))) at = after(at);
  if (this->at(at) != '(') return Match::none;
  const LevelEnd argument = levelFrom(after(at));
  if (argument.close == none) return Match::ends;
  const std::size_t following = after(argument.close) < end() ? significantFrom(after(argument.close)) : none;
  if (FlutterDartReading::isDeclaration(*this, following, lastSignificant())) return Match::none;
  call = {name, at, argument.close};
  return Match::call;
}

void Reading::record(const Step& step) {
  if (stepCount_ == steps_.size()) {
    if (steps_[firstStep_].significant) significantBefore_ = steps_[firstStep_].at;
    firstStep_ = (firstStep_ + 1) % steps_.size();
    --stepCount_;
  }
  steps_[(firstStep_ + stepCount_++) % steps_.size()] = step;
}

const Reading::Step& Reading::step(std::size_t k) const { return steps_[(firstStep_ + k) % steps_.size()]; }

std::size_t Reading::lastSignificant() const {
  for (std::size_t k = stepCount_; k > 0; --k) {
    if (step(k - 1).significant) return step(k - 1).at;
  }
  return significantBefore_;
}

std::optional<Reading::Call> Reading::nextCall() {
  while (cursor_ < end()) {
    const std::size_t at = cursor_;
    if (FlutterDartReading::opensPassage(*this, at)) {
      const FlutterDartReading::PassageEnd passed = passage(at);
      record({at, passed.end, passed.last, false});
      cursor_ = passed.end;
      continue;
    }
    const int c = this->at(at);
    if (c == 'Q' && at >= searchFrom_) {
      Call call;
      const Match match = matchAt(at, call);
      if (match == Match::ends) {
        cursor_ = end();
        return std::nullopt;
      }
      if (match == Match::call) return call;
    }
    // A "/" read the byte after it to be code.
    const std::size_t next = after(at);
    record({at, next, c == '/' && next < end() ? next : at, !isBlank(c)});
    cursor_ = next;
  }
  return std::nullopt;
}

void Reading::stepBackBefore(std::size_t takenFrom) {
  while (stepCount_ > 0 && step(stepCount_ - 1).last >= takenFrom) --stepCount_;
  if (stepCount_ > 0) {
    cursor_ = remaining_.atOrAfter(step(stepCount_ - 1).next);
  } else {
    // Nothing left to stand on: read again from the start.
    significantBefore_ = none;
    cursor_ = remaining_.atOrAfter(0);
  }
}

FlutterWrapRemoval Reading::run() {
  FlutterWrapRemoval result;
  cursor_ = remaining_.atOrAfter(0);
  while (const std::optional<Call> call = nextCall()) {
    const std::size_t first = after(call->open);
    const std::size_t comma = first == call->close ? none : commaFrom(first, 0);
    if (comma != none && nonWhiteAfter(comma) < call->close) {
      // More than one argument: the wrap stays and the search goes on after it.
      result.keptOne = true;
      record({call->close, after(call->close), call->close, true});
      cursor_ = after(call->close);
      searchFrom_ = call->close + 1;
      continue;
    }
    std::vector<std::size_t> taken;
    for (std::size_t at = call->name; at <= call->open; at = after(at)) taken.push_back(at);
    taken.push_back(call->close);
    for (const std::size_t at : taken) takeOut(at);
    searchFrom_ = remaining_.atOrAfter(call->open);
    stepBackBefore(call->name);
  }
  result.text.reserve(text_.size());
  remaining_.eachRun([&](std::size_t from, std::size_t to) { result.text.append(text_.substr(from, to - from)); });
  return result;
}

}  // namespace

FlutterWrapRemoval FlutterWrapRemoval::of(std::string_view text) {
  if (text.find(removedName) == std::string_view::npos) return {std::string(text), false};
  return Reading(text).run();
}

}  // namespace Kestrel
