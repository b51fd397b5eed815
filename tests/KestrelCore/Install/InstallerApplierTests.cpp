/*
 * Checks InstallerApplier::prepare, which checks a plan against the files the planner read through
 * a TextLayer and either returns the plan ready to apply or blocks it. A ready plan keeps every
 * field except its changes, whose texts take back the line endings and leading bom of each file as
 * it was read. A blocked plan keeps only kind, action and working directory, plus a message and a
 * note that name each problem with its fix and end with the plan's unified diff for making the
 * changes by hand. The problems covered are creates over existing paths, non-UTF-8 or unreadable
 * files, mixed line endings, and paths outside the project folder.
 */
#include "KestrelCore/Install/InstallerApplier.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "KestrelCore/Install/MemoryFileSystem.hpp"

namespace Kestrel::InstallerApplierTests {
namespace {

// Files that begin with these bytes keep them at the start of their prepared texts.
constexpr const char* bom = "\xEF\xBB\xBF";

// A project under /r whose files the planner has read through the layer.
struct Project {
  // The disk is shared with the layer, so the layer reads the test's in-memory files; paths listed
  // as unreadable fail as non-UTF-8 text, and denied paths fail to read.
  std::shared_ptr<MemoryFileSystem> disk;
  TextLayer layer;

  explicit Project(MemoryFileSystem::Files files, std::vector<std::string> unreadable = {},
                   std::vector<std::string> denied = {})
      : disk(std::make_shared<MemoryFileSystem>(files, unreadable, denied)), layer(disk) {}

  // Reading through the layer is what lets prepare know how the planner saw each file; value()
  // throws if the read fails.
  std::string read(const std::string& path) { return layer.read("/r/" + path).value(); }
};

// planOf sets every other field, so the tests can check that prepare carries them through
// untouched, or drops them when it blocks.
InstallPlan planOf(std::vector<FileChange> changes, InstallPlan::Action action = InstallPlan::Action::install) {
  InstallPlan plan{.kind = InstallerKind::android, .action = action, .changes = std::move(changes)};
  plan.summary = {"Adds the helper."};
  plan.commands = {{"gradle", "sync"}};
  plan.preCommands = {{"npm", "install"}};
  plan.retries[{"npm", "install"}] = {"npm", "install", "--legacy-peer-deps"};
  plan.workingDirectory = "/r";
  plan.notes = {"A note."};
  plan.record = InstallRecord{.kind = InstallerKind::android};
  plan.leftBehind = {"x"};
  return plan;
}

TEST(InstallerApplier, PutsEachFilesStyleBack) {
  Project project(MemoryFileSystem::Files{{"/r/lf.txt", "a\n"},
                   {"/r/crlf.txt", "a\r\nb\r\n"},
                   {"/r/bom.txt", std::string(bom) + "a\n"},
                   {"/r/both.txt", std::string(bom) + "a\r\n"},
                   {"/r/mixed.txt", "a\nb\r\n"},
                   {"/r/unread.txt", "u\r\n"}});
  // mixed.txt is a deletion and unread.txt was never read through the layer, so neither is checked
  // for style; new.txt has no before and is created as given.
  const InstallPlan plan = planOf({
      {.path = "lf.txt", .before = project.read("lf.txt"), .after = "a\nadded\n"},
      {.path = "crlf.txt", .before = project.read("crlf.txt"), .after = "a\nadded\nb\n"},
      {.path = "bom.txt", .before = project.read("bom.txt"), .after = "a\nb\n"},
      {.path = "both.txt", .before = project.read("both.txt"), .after = "a\nb\n"},
      {.path = "mixed.txt", .before = project.read("mixed.txt")},
      {.path = "unread.txt", .before = "u\n", .after = "v\n"},
      {.path = "new.txt", .after = "n\n"},
  });
  const InstallPlan finished = InstallerApplier::prepare(plan, "/r", project.layer);
  ASSERT_FALSE(finished.blockedMessage) << *finished.blockedMessage;
  // For example, crlf.txt's after text "a\nadded\nb\n" comes back as "a\r\nadded\r\nb\r\n", and
  // the bom files keep the mark in front of their new text.
  const std::vector<FileChange> expected = {
      {.path = "lf.txt", .before = "a\n", .after = "a\nadded\n"},
      {.path = "crlf.txt", .before = "a\r\nb\r\n", .after = "a\r\nadded\r\nb\r\n"},
      {.path = "bom.txt", .before = std::string(bom) + "a\n", .after = std::string(bom) + "a\nb\n"},
      {.path = "both.txt", .before = std::string(bom) + "a\r\n", .after = std::string(bom) + "a\r\nb\r\n"},
      {.path = "mixed.txt", .before = "a\nb\r\n"},  // a deletion is never blocked
      {.path = "unread.txt", .before = "u\n", .after = "v\n"},  // never read through the layer
      {.path = "new.txt", .after = "n\n"},
  };
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(finished.changes[i], expected[i]) << expected[i].path;
  // Apart from the changes, the prepared plan must equal the input field for field.
  InstallPlan rest = finished;
  rest.changes = plan.changes;
  EXPECT_EQ(rest, plan);

  // Line-feed files without a mark come back exactly as given.
  Project plain(MemoryFileSystem::Files{{"/r/a", "1\n"}});
  const InstallPlan lfPlan = planOf({{.path = "a", .before = plain.read("a"), .after = "2\n"}});
  // With nothing to restore, prepare returns the plan unchanged.
  EXPECT_EQ(InstallerApplier::prepare(lfPlan, "/r", plain.layer), lfPlan);
}

TEST(InstallerApplier, ABlockedPlanKeepsOnlyKindActionAndWorkingDirectory) {
  Project project(MemoryFileSystem::Files{{"/r/m.txt", "a\nb\r\n"}});
  // m.txt ends one line in LF and the other in CRLF, so no single ending fits its new text and
  // prepare blocks.
  const InstallPlan plan = planOf({{.path = "m.txt", .before = project.read("m.txt"), .after = "a\nb\r\nc\n"}});
  const InstallPlan blocked = InstallerApplier::prepare(plan, "/r", project.layer);
  const std::string problem =
      "The line endings of m.txt are mixed (some lines end in CRLF, others in LF), and no single rule would put "
      "every line back the way it was.";
  // The message gives a general fix; the note gives the specific fix and the diff with three lines
  // of context.
  EXPECT_EQ(blocked.blockedMessage,
            "QUIBO changed nothing. " + problem + " Fix that and try again, or make the changes by hand.");
  ASSERT_EQ(blocked.notes.size(), 1u);
  EXPECT_EQ(blocked.notes[0], "QUIBO changed nothing in your project. " + problem +
                                  " Make the line endings of that file all the same, then try again.\n\n"
                                  "Or make these changes by hand (adding QUIBO):\n\n"
                                  "--- a/m.txt\n+++ b/m.txt\n@@ -1,2 +1,3 @@\n a\n b\r\n+c\n");
  // Everything else is dropped, including changes, record and commands, which is why the blocked
  // plan counts as a no-op.
  InstallPlan expected{.kind = plan.kind, .action = plan.action, .workingDirectory = "/r"};
  expected.blockedMessage = blocked.blockedMessage;
  expected.notes = blocked.notes;
  EXPECT_EQ(blocked, expected);
  EXPECT_TRUE(blocked.isNoOp());
  EXPECT_EQ(blocked.outcomeTags(), std::vector<std::string>{"mixed_line_endings"});
}

TEST(InstallerApplier, NamesEachProblemInOrderWithItsFix) {
  // t1 to t3 and dir/f exist, so creating t1, t2, t3 or dir conflicts; m1 mixes CRLF and LF, and
  // m2 mixes a lone CR with LF.
  const MemoryFileSystem::Files files = {
      {"/r/t1", "x"},      {"/r/t2", "x"},           {"/r/t3", "x"},  {"/r/dir/f", "x"},
      {"/r/m1", "a\r\nb\n"}, {"/r/m2", "a\rb\n"},
  };
  const std::vector<std::string> unreadable = {"/r/bin1", "/r/bin2"};
  const std::vector<std::string> denied = {"/r/secret1", "/r/secret2"};
  const auto create = [](const char* path) { return FileChange{.path = path, .after = "new\n"}; };
  // Each case gives the paths to create and modify, the action, the expected problem sentences and
  // the fix the note adds. The last case shows the order of groups: non-UTF-8, then unreadable,
  // then already there, then mixed endings. Within a group, paths keep plan order, names are
  // joined with "and", or with commas and then "and" for three, and pronouns and verbs follow the
  // count.
  const struct {
    const char* name;
    std::vector<const char*> created;
    std::vector<const char*> modified;
    InstallPlan::Action action;
    std::string problems;
    std::string fix;
  } cases[] = {
      {"existing text file", {"t1"}, {}, InstallPlan::Action::install,
       "QUIBO would have replaced t1, which is already there.", ""},
      {"a directory", {"dir"}, {}, InstallPlan::Action::install,
       "QUIBO would have replaced dir, which is already there.", ""},
      {"three paths", {"t1", "t2", "t3"}, {}, InstallPlan::Action::install,
       "QUIBO would have replaced t1, t2 and t3, which are already there.", ""},
      {"not UTF-8", {"bin1"}, {}, InstallPlan::Action::uninstall,
       "QUIBO didn't touch bin1 because it isn't UTF-8 text.", " Save it as UTF-8, then try again."},
      {"denied", {"secret1"}, {}, InstallPlan::Action::update,
       "QUIBO couldn't read secret1 (check its permissions, and that it isn't a broken link).", ""},
      {"two denied", {"secret1", "secret2"}, {}, InstallPlan::Action::install,
       "QUIBO couldn't read secret1 and secret2 (check their permissions, and that they aren't a broken link).", ""},
      {"two not UTF-8 and one mixed", {"bin1", "bin2"}, {"m1"}, InstallPlan::Action::install,
       "QUIBO didn't touch bin1 and bin2 because they aren't UTF-8 text. The line endings of m1 are mixed (some "
       "lines end in CRLF, others in LF), and no single rule would put every line back the way it was.",
       " Save them as UTF-8, and make the line endings of that file all the same, then try again."},
      {"every list, mixed twice", {"t1", "bin1", "secret1"}, {"m2", "m1"}, InstallPlan::Action::install,
       "QUIBO didn't touch bin1 because it isn't UTF-8 text. QUIBO couldn't read secret1 (check its permissions, "
       "and that it isn't a broken link). QUIBO would have replaced t1, which is already there. The line endings of "
       "m2 and m1 are mixed (some lines end in CRLF, others in LF), and no single rule would put every line back "
       "the way it was.",
       " Save it as UTF-8, and make the line endings of those files all the same, then try again."},
  };
  for (const auto& c : cases) {
    Project project(files, unreadable, denied);
    std::vector<FileChange> changes;
    for (const char* path : c.created) changes.push_back(create(path));
    for (const char* path : c.modified) changes.push_back({.path = path, .before = project.read(path), .after = "z\n"});
    const InstallPlan plan = planOf(changes, c.action);
    const InstallPlan blocked = InstallerApplier::prepare(plan, "/r", project.layer);
    EXPECT_EQ(blocked.blockedMessage,
              "QUIBO changed nothing. " + c.problems + " Fix that and try again, or make the changes by hand.")
        << c.name;
    // The note names what the by-hand changes do: adding, removing or updating QUIBO, depending on
    // the action.
    const std::string words = c.action == InstallPlan::Action::install     ? "adding QUIBO"
                              : c.action == InstallPlan::Action::uninstall ? "removing QUIBO"
                                                                           : "updating QUIBO";
    ASSERT_EQ(blocked.notes.size(), 1u);
    EXPECT_EQ(blocked.notes[0], "QUIBO changed nothing in your project. " + c.problems + c.fix +
                                    "\n\nOr make these changes by hand (" + words + "):\n\n" + plan.unifiedDiff(3))
        << c.name;
    // Whatever the problem, a blocked plan keeps no changes and no record.
    EXPECT_TRUE(blocked.changes.empty() && !blocked.record) << c.name;
  }
}

TEST(InstallerApplier, BlocksPathsOutsideTheProjectFolderAfterTheOtherProblems) {
  Project project(MemoryFileSystem::Files{{"/r/t", "x"}, {"/outside/a", "y\n"}});
  // A path that climbs out of /r is blocked even though the file exists and the change is a plain
  // edit.
  const InstallPlan one = planOf({{.path = "../outside/a", .before = "y\n", .after = "z\n"}});
  EXPECT_EQ(InstallerApplier::prepare(one, "/r", project.layer).blockedMessage,
            "QUIBO changed nothing. QUIBO won't change ../outside/a because it lies outside the project folder. Fix "
            "that and try again, or make the changes by hand.");

  // "fine/../ok" stays inside /r and raises no problem; "sub/../../x" climbs out and /etc/hosts is
  // absolute, so both lie outside, while t conflicts as an existing file.
  const InstallPlan several = planOf({{.path = "sub/../../x", .after = "1\n"},
                                      {.path = "t", .after = "2\n"},
                                      {.path = "/etc/hosts", .before = "h\n", .after = "evil\n"},
                                      {.path = "fine/../ok", .after = "3\n"}});
  const InstallPlan blocked = InstallerApplier::prepare(several, "/r", project.layer);
  const std::string problems =
      "QUIBO would have replaced t, which is already there. QUIBO won't change sub/../../x and /etc/hosts because "
      "they lie outside the project folder.";
  EXPECT_EQ(blocked.blockedMessage,
            "QUIBO changed nothing. " + problems + " Fix that and try again, or make the changes by hand.");
  // There is no fix sentence here: the problems lead straight into the diff.
  EXPECT_TRUE(blocked.notes[0].starts_with("QUIBO changed nothing in your project. " + problems +
                                           "\n\nOr make these changes by hand (adding QUIBO):"));
  // Neither the conflict nor the outside paths produce an outcome tag.
  EXPECT_TRUE(blocked.outcomeTags().empty());
}

}  // namespace
}  // namespace Kestrel::InstallerApplierTests
