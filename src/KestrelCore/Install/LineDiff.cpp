#include "KestrelCore/Install/LineDiff.hpp"

#include <algorithm>
#include <cstdint>
#include <span>
#include <utility>

#include "KestrelProtocol/Internal/RecordCoding.hpp"
#include "KestrelProtocol/Support/UnicodeText.hpp"

namespace Kestrel {

KESTREL_DEFINE_RECORD_EQUALITY(LineDiff::Op, KESTREL_FIELD(kind), KESTREL_FIELD(text))

namespace LineDiff {
namespace {

using Kind = Op::Kind;
using LineID = std::int32_t;

// Each distinct line (up to canonical equivalence) gets one number, so the
// search compares integers: the text of a line is hashed once, and compared
// only to confirm a hash shared by another line. The table is open
// addressing over one flat array: no allocation per line.
class LineInterner {
 public:
  explicit LineInterner(std::size_t lineCount) {
    std::size_t capacity = 16;
    while (capacity < 2 * lineCount) capacity *= 2;
    slots_.assign(capacity, Slot{});
    texts_.reserve(lineCount);
  }

  template <class Text>
  std::vector<LineID> intern(std::span<const Text> lines) {
    // Hashes first, in one sequential pass; then the probes, each slot
    // fetched ahead of its turn, since the table is larger than the caches.
    std::vector<std::uint64_t> hashes;
    hashes.reserve(lines.size());
    for (const auto& line : lines) hashes.push_back(UnicodeText::canonicalHash(line));
    constexpr std::size_t ahead = 16;
    const std::size_t mask = slots_.size() - 1;
    std::vector<LineID> ids;
    ids.reserve(lines.size());
    for (std::size_t k = 0; k < lines.size(); ++k) {
      if (k + ahead < lines.size()) __builtin_prefetch(&slots_[static_cast<std::size_t>(hashes[k + ahead]) & mask]);
      ids.push_back(idOf(lines[k], hashes[k]));
    }
    return ids;
  }

 private:
  struct Slot {
    std::uint64_t hash = 0;
    LineID id = -1;
  };

  LineID idOf(std::string_view line, std::uint64_t hash) {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = static_cast<std::size_t>(hash) & mask;; at = (at + 1) & mask) {
      Slot& slot = slots_[at];
      if (slot.id < 0) {
        slot = {hash, static_cast<LineID>(texts_.size())};
        texts_.push_back(line);
        return slot.id;
      }
      if (slot.hash == hash && UnicodeText::canonicallyEqual(texts_[static_cast<std::size_t>(slot.id)], line)) {
        return slot.id;
      }
    }
  }

  std::vector<Slot> slots_;
  std::vector<std::string_view> texts_;
};

// The largest number of steps whose saved windows fit the cap: step d keeps
// 2d + 3 values, so steps 0 to D keep (D + 1)(D + 3).
std::int64_t maxSearchSteps() {
  std::int64_t steps = 0;
  while (static_cast<std::size_t>((steps + 2) * (steps + 4)) <= maxStoredSearchValues) ++steps;
  return steps;
}

// Myers' greedy search, then the walk back through the saved steps. Each
// step saves only the diagonals the walk back reads from it (-d-1 to d+1),
// so the trace grows with the square of the edit distance rather than with
// it times the file length.
std::vector<Kind> middleScript(std::span<const LineID> a, std::span<const LineID> b) {
  const auto n = static_cast<std::int64_t>(a.size());
  const auto m = static_cast<std::int64_t>(b.size());
  std::vector<Kind> script;
  const auto allRemovedThenAdded = [&] {
    script.assign(a.size(), Kind::removed);
    script.insert(script.end(), b.size(), Kind::added);
    return script;
  };
  if (n == 0 || m == 0) return allRemovedThenAdded();

  static const std::int64_t stepCap = maxSearchSteps();
  const std::int64_t lastStep = std::min(n + m, stepCap);
  const std::int64_t offset = lastStep + 1;  // diagonal k is at V[k + offset]
  std::vector<std::int32_t> v(static_cast<std::size_t>(2 * lastStep + 3), 0);
  const auto at = [&](std::int64_t k) -> std::int32_t& { return v[static_cast<std::size_t>(k + offset)]; };

  // One window per step: a single growing buffer would copy itself over
  // and over, and hold twice its size while it does.
  std::vector<std::vector<std::int32_t>> trace;
  bool found = false;
  for (std::int64_t d = 0; d <= lastStep && !found; ++d) {
    trace.emplace_back(v.begin() + (offset - d - 1), v.begin() + (offset + d + 2));
    for (std::int64_t k = -d; k <= d; k += 2) {
      std::int64_t x = (k == -d || (k != d && at(k - 1) < at(k + 1))) ? at(k + 1) : at(k - 1) + 1;
      std::int64_t y = x - k;
      while (x < n && y < m && a[static_cast<std::size_t>(x)] == b[static_cast<std::size_t>(y)]) {
        ++x;
        ++y;
      }
      at(k) = static_cast<std::int32_t>(x);
      if (x >= n && y >= m) {
        found = true;
        break;
      }
    }
  }
  if (!found) return allRemovedThenAdded();

  std::int64_t x = n;
  std::int64_t y = m;
  for (auto d = static_cast<std::int64_t>(trace.size()) - 1; d >= 0; --d) {
    const std::int32_t* window = trace[static_cast<std::size_t>(d)].data() + d + 1;  // diagonal 0
    const std::int64_t k = x - y;
    const std::int64_t pk = (k == -d || (k != d && window[k - 1] < window[k + 1])) ? k + 1 : k - 1;
    const std::int64_t px = window[pk];
    const std::int64_t py = px - pk;
    while (x > px && y > py) {
      script.push_back(Kind::same);
      --x;
      --y;
    }
    if (d > 0) {
      if (x == px) {
        script.push_back(Kind::added);
        --y;
      } else {
        script.push_back(Kind::removed);
        --x;
      }
    }
  }
  std::reverse(script.begin(), script.end());
  return script;
}

// The whole script: the common head and tail, and the search between. Only
// the middle is interned; the head and tail are compared as texts, where
// byte-equal lines (nearly all of them) cost one comparison.
template <class Text>
std::vector<Kind> scriptOf(std::span<const Text> a, std::span<const Text> b) {
  const std::size_t n = a.size();
  const std::size_t m = b.size();
  std::size_t prefix = 0;
  while (prefix < n && prefix < m && UnicodeText::canonicallyEqual(a[prefix], b[prefix])) ++prefix;
  std::size_t suffix = 0;
  while (suffix < n - prefix && suffix < m - prefix &&
         UnicodeText::canonicallyEqual(a[n - 1 - suffix], b[m - 1 - suffix])) {
    ++suffix;
  }
  const auto oldMiddle = a.subspan(prefix, n - prefix - suffix);
  const auto newMiddle = b.subspan(prefix, m - prefix - suffix);
  LineInterner interner(oldMiddle.size() + newMiddle.size());
  const std::vector<LineID> oldIDs = interner.intern(oldMiddle);
  const std::vector<LineID> newIDs = interner.intern(newMiddle);
  std::vector<Kind> script;
  script.reserve(prefix + suffix + oldMiddle.size() + newMiddle.size());
  script.assign(prefix, Kind::same);
  const std::vector<Kind> middle = middleScript(oldIDs, newIDs);
  script.insert(script.end(), middle.begin(), middle.end());
  script.insert(script.end(), suffix, Kind::same);
  return script;
}

std::vector<Op> opsOf(const std::vector<Kind>& script, const std::vector<std::string>& a,
                      const std::vector<std::string>& b) {
  std::vector<Op> result;
  result.reserve(script.size());
  std::size_t i = 0;
  std::size_t j = 0;
  for (Kind kind : script) {
    switch (kind) {
      case Kind::same: result.push_back({kind, a[i++]}); ++j; break;
      case Kind::removed: result.push_back({kind, a[i++]}); break;
      case Kind::added: result.push_back({kind, b[j++]}); break;
    }
  }
  return result;
}

void appendDecimal(std::string& out, std::int64_t value) { out += std::to_string(value); }

}  // namespace

std::vector<std::string_view> lines(std::string_view text) {
  std::vector<std::string_view> result;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t feed = text.find('\n', start);
    if (feed == std::string_view::npos) {
      result.push_back(text.substr(start));
      break;
    }
    result.push_back(text.substr(start, feed - start));
    start = feed + 1;
  }
  return result;
}

std::vector<Op> ops(const std::vector<std::string>& oldLines, const std::vector<std::string>& newLines) {
  return opsOf(scriptOf(std::span(oldLines), std::span(newLines)), oldLines, newLines);
}

std::vector<Op> editScript(const std::vector<std::string>& oldLines, const std::vector<std::string>& newLines) {
  LineInterner interner(oldLines.size() + newLines.size());
  const std::vector<LineID> a = interner.intern(std::span(oldLines));
  const std::vector<LineID> b = interner.intern(std::span(newLines));
  return opsOf(middleScript(a, b), oldLines, newLines);
}

std::string unified(std::string_view oldText, std::string_view newText, std::string_view from, std::string_view to,
                    std::size_t context) {
  const std::vector<std::string_view> a = lines(oldText);
  const std::vector<std::string_view> b = lines(newText);
  const std::vector<Kind> script = scriptOf(std::span(a), std::span(b));

  // Hunks as ranges of entries: a change opens one with its context, and a
  // change whose context reaches the open one joins it.
  const auto count = static_cast<std::int64_t>(script.size());
  const auto around = static_cast<std::int64_t>(std::min<std::size_t>(context, script.size()));
  std::vector<std::pair<std::int64_t, std::int64_t>> hunks;
  for (std::int64_t e = 0; e < count; ++e) {
    if (script[static_cast<std::size_t>(e)] == Kind::same) continue;
    if (!hunks.empty() && e - around <= hunks.back().second + 1) {
      hunks.back().second = std::min(e + around, count - 1);
    } else {
      hunks.emplace_back(std::max<std::int64_t>(e - around, 0), std::min(e + around, count - 1));
    }
  }
  if (hunks.empty()) return {};

  std::string out;
  out.append("--- ").append(from).append("\n+++ ").append(to).append("\n");
  std::string body;
  // Old and new line numbers (0-based) of the entry at `e`, kept as the walk
  // goes forward through the script.
  std::int64_t e = 0;
  std::int64_t i = 0;
  std::int64_t j = 0;
  const auto step = [&](Kind kind) {
    if (kind != Kind::added) ++i;
    if (kind != Kind::removed) ++j;
    ++e;
  };
  for (const auto& [start, end] : hunks) {
    while (e < start) step(script[static_cast<std::size_t>(e)]);
    const std::int64_t oldStart = i + 1;
    const std::int64_t newStart = j + 1;
    body.clear();
    while (e <= end) {
      const Kind kind = script[static_cast<std::size_t>(e)];
      body += kind == Kind::same ? ' ' : kind == Kind::removed ? '-' : '+';
      body += kind == Kind::added ? b[static_cast<std::size_t>(j)] : a[static_cast<std::size_t>(i)];
      body += '\n';
      step(kind);
    }
    const std::int64_t oldCount = i + 1 - oldStart;
    const std::int64_t newCount = j + 1 - newStart;
    out += "@@ -";
    appendDecimal(out, oldStart - (oldCount == 0 ? 1 : 0));
    out += ',';
    appendDecimal(out, oldCount);
    out += " +";
    appendDecimal(out, newStart - (newCount == 0 ? 1 : 0));
    out += ',';
    appendDecimal(out, newCount);
    out += " @@\n";
    out += body;
  }
  return out;
}

}  // namespace LineDiff
}  // namespace Kestrel
