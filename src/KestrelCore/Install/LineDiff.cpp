#include "KestrelCore/Install/LineDiff.hpp"

#include <algorithm>
#include <cstdint>
#include <span>
#include <unordered_map>

#include "KestrelProtocol/Internal/RecordCoding.hpp"
#include "KestrelProtocol/Support/UnicodeText.hpp"

namespace kestrel {

KESTREL_DEFINE_RECORD_EQUALITY(LineDiff::Op, KESTREL_FIELD(kind), KESTREL_FIELD(text))

namespace LineDiff {
namespace {

using Kind = Op::Kind;
using LineID = std::int32_t;

// Each distinct line (up to canonical equivalence) gets one number, so the
// search compares integers: the text of a line is hashed once, and compared
// only to confirm a hash shared by another line.
class LineInterner {
 public:
  template <class Text>
  std::vector<LineID> intern(const std::vector<Text>& lines) {
    std::vector<LineID> ids;
    ids.reserve(lines.size());
    for (const auto& line : lines) ids.push_back(idOf(line));
    return ids;
  }

 private:
  LineID idOf(std::string_view line) {
    std::vector<LineID>& candidates = byHash_[UnicodeText::canonicalHash(line)];
    for (LineID id : candidates) {
      if (UnicodeText::canonicallyEqual(texts_[static_cast<std::size_t>(id)], line)) return id;
    }
    const auto id = static_cast<LineID>(texts_.size());
    texts_.push_back(line);
    candidates.push_back(id);
    return id;
  }

  std::unordered_map<std::uint64_t, std::vector<LineID>> byHash_;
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

  std::vector<std::int32_t> trace;
  std::vector<std::size_t> windowStart;
  bool found = false;
  for (std::int64_t d = 0; d <= lastStep && !found; ++d) {
    windowStart.push_back(trace.size());
    trace.insert(trace.end(), v.begin() + (offset - d - 1), v.begin() + (offset + d + 2));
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
  for (auto d = static_cast<std::int64_t>(windowStart.size()) - 1; d >= 0; --d) {
    const std::int32_t* window = trace.data() + windowStart[static_cast<std::size_t>(d)] + d + 1;  // diagonal 0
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

// The whole script: the common head and tail, and the search between.
std::vector<Kind> scriptOf(const std::vector<LineID>& a, const std::vector<LineID>& b) {
  const std::size_t n = a.size();
  const std::size_t m = b.size();
  std::size_t prefix = 0;
  while (prefix < n && prefix < m && a[prefix] == b[prefix]) ++prefix;
  std::size_t suffix = 0;
  while (suffix < n - prefix && suffix < m - prefix && a[n - 1 - suffix] == b[m - 1 - suffix]) ++suffix;
  std::vector<Kind> script(prefix, Kind::same);
  const std::vector<Kind> middle =
      middleScript(std::span(a).subspan(prefix, n - prefix - suffix), std::span(b).subspan(prefix, m - prefix - suffix));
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
  LineInterner interner;
  const std::vector<LineID> a = interner.intern(oldLines);
  const std::vector<LineID> b = interner.intern(newLines);
  return opsOf(scriptOf(a, b), oldLines, newLines);
}

std::vector<Op> editScript(const std::vector<std::string>& oldLines, const std::vector<std::string>& newLines) {
  LineInterner interner;
  const std::vector<LineID> a = interner.intern(oldLines);
  const std::vector<LineID> b = interner.intern(newLines);
  return opsOf(middleScript(a, b), oldLines, newLines);
}

std::string unified(std::string_view oldText, std::string_view newText, std::string_view from, std::string_view to,
                    std::size_t context) {
  const std::vector<std::string_view> a = lines(oldText);
  const std::vector<std::string_view> b = lines(newText);
  LineInterner interner;
  const std::vector<Kind> script = scriptOf(interner.intern(a), interner.intern(b));

  std::vector<std::int64_t> changes;
  for (std::size_t i = 0; i < script.size(); ++i) {
    if (script[i] != Kind::same) changes.push_back(static_cast<std::int64_t>(i));
  }
  if (changes.empty()) return {};

  // Where each entry stands in the old and the new text (1-based), and the
  // text it shows.
  const auto count = static_cast<std::int64_t>(script.size());
  std::vector<std::int64_t> oldNumber(script.size());
  std::vector<std::int64_t> newNumber(script.size());
  std::vector<std::string_view> text(script.size());
  std::int64_t i = 0;
  std::int64_t j = 0;
  for (std::size_t e = 0; e < script.size(); ++e) {
    oldNumber[e] = i + 1;
    newNumber[e] = j + 1;
    switch (script[e]) {
      case Kind::same: text[e] = a[static_cast<std::size_t>(i++)]; ++j; break;
      case Kind::removed: text[e] = a[static_cast<std::size_t>(i++)]; break;
      case Kind::added: text[e] = b[static_cast<std::size_t>(j++)]; break;
    }
  }

  const std::int64_t around = static_cast<std::int64_t>(std::min<std::size_t>(context, script.size()));
  std::string out;
  out.reserve(from.size() + to.size() + 16);
  out.append("--- ").append(from).append("\n+++ ").append(to).append("\n");
  std::string body;
  for (std::size_t c = 0; c < changes.size();) {
    const std::int64_t start = std::max<std::int64_t>(changes[c] - around, 0);
    std::int64_t end = std::min(changes[c] + around, count - 1);
    ++c;
    while (c < changes.size() && changes[c] - around <= end + 1) {
      end = std::min(changes[c] + around, count - 1);
      ++c;
    }
    std::int64_t oldCount = 0;
    std::int64_t newCount = 0;
    body.clear();
    for (std::int64_t e = start; e <= end; ++e) {
      const Kind kind = script[static_cast<std::size_t>(e)];
      body += kind == Kind::same ? ' ' : kind == Kind::removed ? '-' : '+';
      body += text[static_cast<std::size_t>(e)];
      body += '\n';
      if (kind != Kind::added) ++oldCount;
      if (kind != Kind::removed) ++newCount;
    }
    out += "@@ -";
    appendDecimal(out, oldNumber[static_cast<std::size_t>(start)] - (oldCount == 0 ? 1 : 0));
    out += ',';
    appendDecimal(out, oldCount);
    out += " +";
    appendDecimal(out, newNumber[static_cast<std::size_t>(start)] - (newCount == 0 ? 1 : 0));
    out += ',';
    appendDecimal(out, newCount);
    out += " @@\n";
    out += body;
  }
  return out;
}

}  // namespace LineDiff
}  // namespace kestrel
