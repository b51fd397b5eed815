/*
 * Tests LineDiff's line splitting, edit scripts and unified diff text, including the hunk headers
 * it writes and the join of a whole plan's diffs. A seeded random test compares script lengths
 * with a plain LCS table and applies each diff with the system patch tool. The last test checks
 * the fallback used when the search would grow too large. Helpers build numbered texts and pick
 * out hunk headers so tables can state the hunk layout alone.
 */
#include "KestrelCore/Install/LineDiff.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>

#include "KestrelCore/Install/InstallPlan.hpp"
#include "KestrelProtocol/Support/Files.hpp"
#include "TestSupport/SampleTicket.hpp"

namespace Kestrel::LineDiffTests {
namespace {

using Kind = LineDiff::Op::Kind;

// Builds one line per number from from to to, each ending in "\n". Lines numbered changedA or
// changedB get an "x" prefix, so numbered(1, 3, 2) gives "1\nx2\n3\n". The default 0 matches no
// line because the tests start at 1.
std::string numbered(int from, int to, int changedA = 0, int changedB = 0) {
  std::string text;
  for (int i = from; i <= to; ++i) text += (i == changedA || i == changedB ? "x" : "") + std::to_string(i) + "\n";
  return text;
}

// Keeps only the "@@" lines, so a case can state hunk ranges without the hunk bodies.
std::vector<std::string> headers(const std::string& diff) {
  std::vector<std::string> found;
  for (std::string_view line : LineDiff::lines(diff)) {
    if (line.starts_with("@@")) found.emplace_back(line);
  }
  return found;
}

// Only "\n" cuts, so "\r" stays on its line. A final line feed adds no empty last line, and empty
// text has no lines at all.
TEST(LineDiff, CutsLinesAtLineFeedsOnly) {
  using Lines = std::vector<std::string_view>;
  EXPECT_EQ(LineDiff::lines(""), Lines{});
  EXPECT_EQ(LineDiff::lines("a\nb\n"), (Lines{"a", "b"}));
  EXPECT_EQ(LineDiff::lines("a\nb"), (Lines{"a", "b"}));
  EXPECT_EQ(LineDiff::lines("\n"), Lines{""});
  EXPECT_EQ(LineDiff::lines("a\r\n\n"), (Lines{"a\r", ""}));
}

TEST(LineDiff, ScriptsListRemovalsBeforeAdditions) {
  // Renders each op as its text behind " ", "-" or "+", so a whole script compares as one string.
  const auto kinds = [](const std::vector<LineDiff::Op>& ops) {
    std::string out;
    for (const auto& op : ops) out += std::string(op.kind == Kind::same ? " " : op.kind == Kind::removed ? "-" : "+") + op.text;
    return out;
  };
  EXPECT_EQ(kinds(LineDiff::ops({"a"}, {"b"})), "-a+b");
  // Of the two shortest scripts for swapping a and b, the one kept here keeps "b" and moves "a".
  EXPECT_EQ(kinds(LineDiff::ops({"a", "b"}, {"b", "a"})), "-a b+a");
  EXPECT_EQ(kinds(LineDiff::ops({"p", "a", "s"}, {"p", "b", "c", "s"})), " p-a+b+c s");
  EXPECT_EQ(kinds(LineDiff::ops({}, {"x"})), "+x");
  EXPECT_EQ(kinds(LineDiff::editScript({"a", "x"}, {})), "-a-x");
  // Canonically equal lines are the same line; the old one is carried.
  EXPECT_EQ(kinds(LineDiff::ops({"caf\u00e9"}, {"cafe\u0301"})), " caf\u00e9");
  EXPECT_EQ(LineDiff::ops({"a"}, {"b"})[0], (LineDiff::Op{Kind::removed, "a"}));
}

// Texts that differ only in the final line feed give no diff. A missing before or after side is
// named /dev/null with a 0,0 range. A new file with empty text gives nothing, and "\r\n" against
// "\n" is a real change.
TEST(LineDiff, UnifiedTextFollowsTheHunkAndHeaderRules) {
  EXPECT_EQ(LineDiff::unified("a\nb\n", "a\nb\n", "a/f", "b/f", 3), "");
  EXPECT_EQ(LineDiff::unified("a\nb", "a\nb\n", "a/f", "b/f", 3), "");
  EXPECT_EQ((FileChange{.path = "f", .after = "x\ny\n"}.unifiedDiff(3)), "--- /dev/null\n+++ b/f\n@@ -0,0 +1,2 @@\n+x\n+y\n");
  EXPECT_EQ((FileChange{.path = "f", .before = "x\ny\n"}.unifiedDiff(3)), "--- a/f\n+++ /dev/null\n@@ -1,2 +0,0 @@\n-x\n-y\n");
  EXPECT_EQ((FileChange{.path = "f", .after = ""}.unifiedDiff(3)), "");
  EXPECT_EQ(LineDiff::unified("a\n", "b\n", "a/f", "b/f", 3), "--- a/f\n+++ b/f\n@@ -1,1 +1,1 @@\n-a\n+b\n");
  EXPECT_EQ(LineDiff::unified("a\r\nb\n", "a\nb\n", "a/f", "b/f", 0), "--- a/f\n+++ b/f\n@@ -1,1 +1,1 @@\n-a\r\n+a\n");

  const std::string twenty = numbered(1, 20);
  const struct {
    std::string newText;
    std::size_t context;
    std::vector<std::string> headers;
  } cases[] = {
      {numbered(1, 20, 5, 12), 3, {"@@ -2,14 +2,14 @@"}},
      {numbered(1, 20, 5, 13), 3, {"@@ -2,7 +2,7 @@", "@@ -10,7 +10,7 @@"}},
      {numbered(1, 20, 1), 3, {"@@ -1,4 +1,4 @@"}},
      {numbered(1, 20, 20), 3, {"@@ -17,4 +17,4 @@"}},
      {numbered(1, 5) + "new\n" + numbered(6, 20), 0, {"@@ -5,0 +6,1 @@"}},
      {numbered(1, 4) + numbered(6, 20), 0, {"@@ -5,1 +4,0 @@"}},
      {numbered(1, 20, 5, 12), 1000, {"@@ -1,20 +1,20 @@"}},
  };
  for (const auto& c : cases) EXPECT_EQ(headers(LineDiff::unified(twenty, c.newText, "a", "b", c.context)), c.headers);

  EXPECT_EQ(LineDiff::unified(twenty, numbered(1, 20, 5, 12), "a/f", "b/f", 1),
            "--- a/f\n+++ b/f\n@@ -4,3 +4,3 @@\n 4\n-5\n+x5\n 6\n@@ -11,3 +11,3 @@\n 11\n-12\n+x12\n 13\n");
}

// An empty plan gives "". Each file's diff is joined with one "\n", and the unchanged "same" file
// still takes its empty place in the join, which is why two line feeds sit between the diffs for a
// and b.
TEST(LineDiff, PlanDiffsAreJoinedByOneLineFeed) {
  InstallPlan plan;
  EXPECT_EQ(plan.unifiedDiff(3), "");
  plan.changes = {{.path = "a", .before = "1\n", .after = "2\n"},
                  {.path = "same", .before = "s\n", .after = "s"},
                  {.path = "b", .after = "3\n"}};
  EXPECT_EQ(plan.unifiedDiff(3),
            "--- a/a\n+++ b/a\n@@ -1,1 +1,1 @@\n-1\n+2\n\n\n--- /dev/null\n+++ b/b\n@@ -0,0 +1,1 @@\n+3\n");
}

// Textbook O(n·m) table: table[i][j] is the longest common subsequence of the first i lines of a
// and the first j of b. A shortest script changes |a| + |b| − 2·LCS lines.
std::size_t longestCommonSubsequence(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  std::vector<std::vector<std::size_t>> table(a.size() + 1, std::vector<std::size_t>(b.size() + 1, 0));
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      table[i][j] = a[i - 1] == b[j - 1] ? table[i - 1][j - 1] + 1 : std::max(table[i - 1][j], table[i][j - 1]);
    }
  }
  return table[a.size()][b.size()];
}

// Draws 0 to maxLines lines, each a single letter from "abc", so repeated lines and ties between
// scripts are common.
std::vector<std::string> randomLines(std::mt19937& random, std::size_t maxLines) {
  std::vector<std::string> lines(std::uniform_int_distribution<std::size_t>(0, maxLines)(random));
  for (std::string& line : lines) line = std::string(1, "abc"[random() % 3]);
  return lines;
}

// Every line ends in "\n", so the missing-final-newline case never arises here.
std::string textOf(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// The scripts are shortest (as long as a plain dynamic-programming LCS
// says), and GNU patch turns the old text into the new with the diff.
TEST(LineDiff, RandomDiffsAreMinimalAndApplyWithPatch) {
  const TestSupport::TemporaryFolder folder("line-diff");
  const std::filesystem::path file = folder.path() / "f.txt";
  const std::filesystem::path diff = folder.path() / "f.diff";
  // A fixed seed makes every round, and any failure it reports, repeat exactly.
  std::mt19937 random(20261216);
  for (int round = 0; round < 60; ++round) {
    const std::vector<std::string> a = randomLines(random, 14);
    const std::vector<std::string> b = randomLines(random, 14);
    // For example, a = {a, b} and b = {b, c} share one line, so exactly two lines must change.
    const std::size_t expected = a.size() + b.size() - 2 * longestCommonSubsequence(a, b);
    // Both entry points are checked. Reading the old side from non-added ops and the new side from
    // non-removed ops must give back a and b exactly.
    for (const auto& script : {LineDiff::ops(a, b), LineDiff::editScript(a, b)}) {
      std::size_t changed = 0;
      std::vector<std::string> oldSide;
      std::vector<std::string> newSide;
      for (const auto& op : script) {
        changed += op.kind != Kind::same;
        if (op.kind != Kind::added) oldSide.push_back(op.text);
        if (op.kind != Kind::removed) newSide.push_back(op.text);
      }
      EXPECT_EQ(changed, expected) << textOf(a) << "--\n" << textOf(b);
      EXPECT_EQ(oldSide, a);
      EXPECT_EQ(newSide, b);
    }
    // Context cycles through 0 to 3, so patch sees both bare and padded hunks.
    const std::size_t context = static_cast<std::size_t>(round % 4);
    Files::writeAtomically(file, textOf(a));
    Files::writeAtomically(diff, LineDiff::unified(textOf(a), textOf(b), "a/f.txt", "b/f.txt", context));
    // --fuzz=0 makes patch refuse any hunk whose context does not match exactly. --batch stops it
    // from asking questions, and its output is discarded. The test needs patch on the PATH.
    const std::string command =
        "patch --quiet --batch --fuzz=0 " + file.string() + " " + diff.string() + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << textOf(a) << "--\n" << textOf(b);
    EXPECT_EQ(Files::read(file), textOf(b)) << textOf(a) << "--\n" << textOf(b);
  }
}

// The old text is keep, common, 4200 old lines and tail, which is 4203 lines; the new text is also
// 4203 lines. With context 1, the single hunk keeps keep and tail and replaces everything between
// them.
TEST(LineDiff, AnEditDistancePastTheCapGivesAllRemovalsThenAllAdditions) {
  // One line in common between two long runs that share nothing: the
  // shortest script keeps it, but finding it would store more than the cap.
  std::string oldText;
  std::string newText;
  for (int i = 0; i < 4200; ++i) {
    oldText += "old " + std::to_string(i) + "\n";
    newText += "new " + std::to_string(i) + "\n";
  }
  const std::string diff =
      LineDiff::unified("keep\ncommon\n" + oldText + "tail\n", "keep\n" + newText + "common\ntail\n", "a", "b", 1);
  const std::vector<std::string_view> lines = LineDiff::lines(diff);
  // Three header lines (---, +++, @@), " keep", 4201 removals, 4201 additions and " tail".
  ASSERT_EQ(lines.size(), 3u + 1 + 4201 * 2 + 1);
  EXPECT_EQ(lines[2], "@@ -1,4203 +1,4203 @@");
  EXPECT_EQ(lines[3], " keep");
  EXPECT_EQ(lines[4], "-common");
  EXPECT_EQ(lines[5], "-old 0");
  EXPECT_EQ(lines[5 + 4200], "+new 0");
  EXPECT_EQ(lines[5 + 4200 + 4200], "+common");
  EXPECT_EQ(lines.back(), " tail");
}

}  // namespace
}  // namespace Kestrel::LineDiffTests
