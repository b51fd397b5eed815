/*
 * Checks the Enricher, which adds these to a Ticket: atos symbolication of unresolved addresses,
 * project-index paths for sources, accessibility IDs and storyboard IDs, scored candidates, a code
 * excerpt and git facts. ScriptedRunner stands in for process launching, so atos and git answers
 * are scripted and each call's arguments, folder and timeout can be inspected. EnricherTest writes
 * a small project inside a temporary home folder and indexes it. Two tests drive real git through
 * ProcessRunner, and the last checks that parsing long input stays fast.
 */
#include "KestrelCore/Enricher/Enricher.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "KestrelCore/Process/ProcessRunner.hpp"
#include "KestrelProtocol/Support/UnicodeText.hpp"
#include "TestSupport/SampleTicket.hpp"
#include "TestSupport/LongInput.hpp"

namespace Kestrel::EnricherTests {
namespace {

namespace fs = std::filesystem;
using TestSupport::TemporaryFolder;

// Writes in binary mode, so "\r\n" bytes reach the file unchanged, which the CR LF case needs.
void writeFile(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Every line ends in a line feed, so the text has an empty line after the last one. That lets line
// count + 1 be excerpted.
std::string numberedLines(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i) text += "line" + std::to_string(i) + "\n";
  return text;
}

// A runner that records every call and answers from a script; safe to call
// from several threads at once.
class ScriptedRunner final : public CommandRunning {
 public:
  // The timeout is kept as a plain second count so rows can compare it against 8, 6 or 4.
  struct Call {
    std::string tool;
    std::vector<std::string> arguments;
    std::optional<std::string> folder;
    double timeout;
  };
  using Script = std::function<CommandResult(const Call&)>;

  explicit ScriptedRunner(Script script) : script_(std::move(script)) {}

  // The call is recorded under the lock, but the script runs outside it. The git gate test blocks
  // inside the script until three calls have arrived, which would stall if the lock were still
  // held.
  CommandResult run(std::string_view tool, const std::vector<std::string>& arguments,
                    const std::optional<std::string>& workingFolder, Seconds timeout) const override {
    const Call call{std::string(tool), arguments, workingFolder, timeout.count()};
    {
      std::lock_guard guard(lock_);
      calls_.push_back(call);
    }
    return script_(call);
  }

  // Returns a copy of the matching calls in the order they were recorded.
  std::vector<Call> calls(std::string_view tool) const {
    std::lock_guard guard(lock_);
    std::vector<Call> found;
    for (const Call& call : calls_) {
      if (call.tool == tool) found.push_back(call);
    }
    return found;
  }

 private:
  Script script_;
  // Both members are mutable because run is a const override that still has to record calls.
  mutable std::mutex lock_;
  mutable std::vector<Call> calls_;
};

// What git says of a repository on branch main with one modified file.
CommandResult gitAnswer(const ScriptedRunner::Call& call) {
  // Only the first argument is inspected, so the status call, which starts with "-c", falls
  // through to the last answer.
  if (call.arguments.front() == "rev-parse") return {0, "main\n"};
  if (call.arguments.front() == "log") return {0, "abc1234 Fix pay\n"};
  return {0, " M Settings/Pay.kt\n"};
}

const std::string validUUID = "6A1F0C52-93D4-4C8E-9B0B-2F5E4A7D9C11";

// The load address and UUID default to forms the Enricher accepts, so a refusal row can break one
// field at a time. The confidence of 0.5 is what an unsymbolicated target keeps.
Target unresolvedTarget(std::vector<std::string> addresses, std::string load = "0x100000000",
                        std::string uuid = validUUID) {
  Target target;
  target.confidence = 0.5;
  target.kind = Target::Kind::uikit;
  target.unresolved = Unresolved{std::move(addresses), std::move(uuid), std::move(load), "0x0"};
  return target;
}

template <class Change>
Target changed(Target target, Change change) {
  change(target);
  return target;
}

// A project inside a fake home folder, with its index:
//   Settings/Pay.kt         10 lines, line 3 holds testTag("pay")
//   Settings/PayView.swift  10 lines, line 1 declares PayView
//   Views/Cards.kt          line 1 holds testTag("cards")
//   Base.lproj/Main.storyboard  ids abc-de-fgh (line 1) and xyz-12-345 (line 2)
class EnricherTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pay = numberedLines(10);
    pay.replace(pay.find("line3"), 5, "Modifier.testTag(\"pay\")");
    writeFile(project_ / "Settings/Pay.kt", pay);
    std::string payView = numberedLines(10);
    payView.replace(0, 5, "struct PayView {");
    writeFile(project_ / "Settings/PayView.swift", payView);
    writeFile(project_ / "Views/Cards.kt", "Modifier.testTag(\"cards\")\n");
    writeFile(project_ / "Base.lproj/Main.storyboard", "<scene id=\"abc-de-fgh\">\n<button id=\"xyz-12-345\"/>\n");
    auto index = std::make_shared<ProjectIndex>(project_.string());
    for (const char* file : {"Base.lproj/Main.storyboard", "Settings/Pay.kt", "Settings/PayView.swift", "Views/Cards.kt"}) {
      std::ifstream in(project_ / file);
      const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      const std::string name(file);
      index->add(text, name, name.substr(name.rfind('.') + 1));
    }
    index_ = std::move(index);
  }

  // The locator records each bundle ID and UUID pair and always answers one binary path, which
  // must then appear after "-o" in the atos arguments. withIndex false passes no index.
  Enricher enricher(std::shared_ptr<const CommandRunning> runner, bool withIndex = true) {
    return Enricher(std::move(runner), withIndex ? index_ : nullptr,
                    [this](std::string_view bundleID, std::string_view uuid) -> std::optional<std::string> {
                      std::lock_guard guard(locatorLock_);
                      located_.emplace_back(std::string(bundleID) + " " + std::string(uuid));
                      return "/Apps/Shop.app/Shop";
                    },
                    home_.string());
  }

  std::vector<std::string> located() {
    std::lock_guard guard(locatorLock_);
    return located_;
  }

  TemporaryFolder base_{"kestrel-enricher"};
  fs::path home_ = base_.path() / "home";
  fs::path project_ = home_ / "app";
  std::shared_ptr<const ProjectIndex> index_;
  // The lock lets the locator be called from more than one thread while located() reads.
  std::mutex locatorLock_;
  std::vector<std::string> located_;
};

TEST_F(EnricherTest, EnrichesTargetsCandidatesAndExcerpt) {
  const CodeContext oldCode{"Old.swift", 1, {"old"}, 1};
  const CodeContext payExcerpt{"Settings/Pay.kt", 1, {"line1", "line2", "Modifier.testTag(\"pay\")", "line4", "line5",
                                                    "line6", "line7"}, 3};
  // The middle output line has no "(file:line)", so only the first and third parse. The first
  // becomes the source and gets its index path, while the third stays a call site as written.
  // Confidence rises from 0.5 to 0.8.
  const std::string threeLines =
      "main (in Shop) (PayView.swift:3)\n0x0000000100002000\n-[Cards load] (in Shop) (Cards.m:12)\n";
  const CodeContext payViewExcerpt{
      "Settings/PayView.swift", 1, {"struct PayView {", "line2", "line3", "line4", "line5", "line6", "line7"}, 3};
  struct Case {
    std::string label;
    std::vector<Target> targets;
    std::optional<Enrichment> before;
    CommandResult atos;
    std::vector<Target> expected;
    std::vector<ScoredLocation> candidates;
    std::optional<CodeContext> code;
    std::size_t atosRuns;
  };
  const Target threeAddresses = unresolvedTarget({"0x1000", "0x2000", "0x3000"});
  Target payLabelled;
  payLabelled.accessibilityId = "pay";
  payLabelled.confidence = 0.2;
  Target cardsLabelled;
  cardsLabelled.accessibilityId = "cards";
  cardsLabelled.confidence = 0.9;
  cardsLabelled.rank = 1;
  Target boardTarget;
  boardTarget.confidence = 0.3;
  boardTarget.storyboardRef = "Main.storyboard abc-de-fgh / xyz-12-345";
  const auto locatedAt = [](std::string file, std::int64_t line) {
    Target target = unresolvedTarget({"0x1000"});
    target.source = SourceLocation{std::move(file), line, std::nullopt};
    return target;
  };
  Enrichment withOldCode;
  withOldCode.code = oldCode;

  const std::vector<Case> cases = {
      {"three-line atos output", {threeAddresses}, std::nullopt, {0, threeLines},
       {changed(threeAddresses,
                [](Target& t) {
                  // Symbolicated, then given its project path; call sites keep theirs.
                  t.source = SourceLocation{"Settings/PayView.swift", 3, std::nullopt};
                  t.callSites = {SourceLocation{"Cards.m", 12, std::nullopt}};
                  t.confidence = 0.8;
                })},
       {}, payViewExcerpt, 1},
      {"a timed-out atos", {threeAddresses}, withOldCode, {124, ""}, {threeAddresses}, {}, oldCode, 1},
      {"atos exits with an error", {threeAddresses}, std::nullopt, {1, threeLines}, {threeAddresses}, {}, std::nullopt,
       1},
      {"atos output without a location", {threeAddresses}, std::nullopt, {0, "0x1000\n0x2000\n"}, {threeAddresses}, {},
       std::nullopt, 1},
      {"two storyboard ids, the later wins", {boardTarget}, std::nullopt, {}, 
       {changed(boardTarget,
                [](Target& t) {
                  t.source = SourceLocation{"Base.lproj/Main.storyboard", 2, std::nullopt};
                  t.kind = Target::Kind::storyboard;
                  t.confidence = 0.75;
                })},
       {}, CodeContext{"Base.lproj/Main.storyboard", 1, {"<scene id=\"abc-de-fgh\">", "<button id=\"xyz-12-345\"/>", ""}, 2},
       0},
      {"matcher scores weighed 0.35 and 0.9", {payLabelled, cardsLabelled}, std::nullopt, {},
       {payLabelled, cardsLabelled},
       {{"Views/Cards.kt", 1, 0.9 * 0.9, "id cards"}, {"Settings/Pay.kt", 3, 0.9 * 0.35, "id pay"}},
       CodeContext{"Views/Cards.kt", 1, {"Modifier.testTag(\"cards\")", ""}, 1}, 0},
      {"no targets keep an old excerpt", {}, withOldCode, {}, {}, {}, oldCode, 0},
      {"line 0 drops an old excerpt", {locatedAt("Settings/Pay.kt", 0)}, withOldCode, {},
       {locatedAt("Settings/Pay.kt", 0)}, {}, std::nullopt, 0},
      {"a located target is only given its index path", {locatedAt("Pay.kt", 3)}, std::nullopt, {},
       {locatedAt("Settings/Pay.kt", 3)}, {}, payExcerpt, 0},
      {"an empty file is not pointed at the first index file", {locatedAt("", 3)}, withOldCode, {}, {locatedAt("", 3)}, {},
       std::nullopt, 0},
  };
  // A fresh runner per row keeps each row's atos call count separate.
  for (const Case& c : cases) {
    auto runner = std::make_shared<ScriptedRunner>([&](const ScriptedRunner::Call& call) -> CommandResult {
      return call.tool == "atos" ? c.atos : gitAnswer(call);
    });
    Ticket ticket = TestSupport::sampleTicket("01A");
    ticket.targets = c.targets;
    ticket.enrichment = c.before;
    const Ticket out = enricher(runner).enrich(ticket);

    EXPECT_EQ(out.targets, c.expected) << c.label;
    ASSERT_TRUE(out.enrichment) << c.label;
    EXPECT_EQ(out.enrichment->candidates, c.candidates) << c.label;
    EXPECT_EQ(out.enrichment->code, c.code) << c.label;
    EXPECT_EQ(out.enrichment->projectRoot, project_.string()) << c.label;
    // The canned git answers are trimmed, and the status path is taken after its two-letter code.
    EXPECT_EQ(out.enrichment->git, (GitInfo{"main", "abc1234 Fix pay", {"Settings/Pay.kt"}})) << c.label;
    const auto atos = runner->calls("atos");
    // An unresolved target causes exactly one atos run, even when that run times out or fails, so
    // nothing is retried.
    ASSERT_EQ(atos.size(), c.atosRuns) << c.label;
    if (!atos.empty()) {
      // The arguments are the located binary, the load address and then the addresses in their
      // original order.
      EXPECT_EQ(atos[0].arguments, (std::vector<std::string>{"-o", "/Apps/Shop.app/Shop", "-l", "0x100000000",
                                                             "0x1000", "0x2000", "0x3000"}))
          << c.label;
      EXPECT_EQ(atos[0].folder, std::nullopt) << c.label;
      EXPECT_EQ(atos[0].timeout, 8) << c.label;
    }
  }
  // The locator receives the ticket's bundle ID and the image UUID separated by one space.
  EXPECT_EQ(located().front(), "com.example.shop " + validUUID);
}

// Addresses and the image UUID come from the phone: only code addresses reach
// atos, and only a UUID reaches the host's locator.
TEST_F(EnricherTest, UncheckedPhoneValuesNeverReachTools) {
  // Each row breaks one rule. The load address is not hex; an address looks like an option; an
  // address has 17 hex digits; the prefix is "0X"; there are no digits; a digit is "g"; there is a
  // leading space or trailing newline; the UUID is a path, has a trailing space or is wrongly
  // grouped; or the address list is empty.
  const std::vector<Target> refused = {
      unresolvedTarget({"0x1000"}, "-o/etc/passwd"),
      unresolvedTarget({"--help"}),
      unresolvedTarget({"0x1000", "0x12345678901234567"}),
      unresolvedTarget({"0X1000"}),
      unresolvedTarget({"0x"}),
      unresolvedTarget({"0x12g4"}),
      unresolvedTarget({" 0x1000"}),
      unresolvedTarget({"0x1000\n"}),
      unresolvedTarget({"0x1000"}, "0x1", "../../etc/passwd"),
      unresolvedTarget({"0x1000"}, "0x1", validUUID + " "),
      unresolvedTarget({"0x1000"}, "0x1", "6A1F0C52993D4-4C8E-9B0B-2F5E4A7D9C11"),
      unresolvedTarget({}),
  };
  // Every call would fail with 128, so targets compare equal to the input only if nothing was
  // resolved.
  auto runner = std::make_shared<ScriptedRunner>([](const ScriptedRunner::Call&) { return CommandResult{128, ""}; });
  Ticket ticket = TestSupport::sampleTicket("01A");
  ticket.targets = refused;
  EXPECT_EQ(enricher(runner, false).enrich(ticket).targets, refused);
  EXPECT_TRUE(runner->calls("atos").empty());
  EXPECT_TRUE(located().empty());

  // The widest forms that pass.
  ticket.targets = {unresolvedTarget({"0xFFFFFFFFFFFFFFFF", "0xa"}, "0x0", "6a1f0c52-93d4-4c8e-9b0b-2f5e4a7d9c11")};
  // This accepted form uses 16 hex digits, upper-case digits after a lower-case "0x", a zero load
  // address and a lower-case UUID, so atos runs once.
  enricher(runner, false).enrich(ticket);
  EXPECT_EQ(runner->calls("atos").size(), 1u);
}

TEST(EnricherCandidates, MergeKeepsFirstPlaceAndStrictlyHigherScore) {
  struct Case {
    std::string label;
    std::vector<ScoredLocation> in;
    std::vector<ScoredLocation> expected;
  };
  const std::vector<Case> cases = {
      {"an equal score keeps the earlier", {{"a", 1, 0.6, "old"}, {"b", 1, 0.9, {}}, {"a", 1, 0.6, "new"}},
       {{"b", 1, 0.9, {}}, {"a", 1, 0.6, "old"}}},
      {"a higher score replaces it in its place", {{"a", 1, 0.6, "old"}, {"b", 1, 0.61, {}}, {"a", 1, 0.61, "new"}},
       {{"a", 1, 0.61, "new"}, {"b", 1, 0.61, {}}}},
      {"file and line make the key", {{"a", 1, 0.5, {}}, {"a", 2, 0.5, {}}, {"a:1", 0, 0.5, {}}},
       {{"a", 1, 0.5, {}}, {"a", 2, 0.5, {}}, {"a:1", 0, 0.5, {}}}},
  };
  for (const Case& c : cases) {
    std::vector<ScoredLocation> merged = Enricher::mergeCandidates(c.in);
    Enricher::sortCandidates(merged);
    EXPECT_EQ(merged, c.expected) << c.label;
  }
}

// Existing candidates take part in the merge, and five are kept.
TEST_F(EnricherTest, ExistingCandidatesMergeAndFiveAreKept) {
  auto runner = std::make_shared<ScriptedRunner>(gitAnswer);
  Ticket ticket = TestSupport::sampleTicket("01A");
  Target cards;
  cards.accessibilityId = "cards";
  cards.confidence = 1;
  ticket.targets = {cards};
  ticket.enrichment = Enrichment{};
  // Six existing scores run from 0 to 0.5, plus Cards.kt at 0.95 with the note "earlier". The
  // fresh Cards.kt match keeps that note, and only the top five remain, so F0 and F1 drop. F3 is
  // written as 0.1 * 3 because that double differs from 0.3 and the comparison is exact.
  for (int i = 0; i < 6; ++i) {
    ticket.enrichment->candidates.push_back(ScoredLocation{"F" + std::to_string(i), 1, 0.1 * i, std::nullopt});
  }
  ticket.enrichment->candidates.push_back(ScoredLocation{"Views/Cards.kt", 1, 0.95, "earlier"});
  const Enrichment out = *enricher(runner).enrich(ticket).enrichment;
  EXPECT_EQ(out.candidates, (std::vector<ScoredLocation>{{"Views/Cards.kt", 1, 0.95, "earlier"},
                                                         {"F5", 1, 0.5, std::nullopt},
                                                         {"F4", 1, 0.4, std::nullopt},
                                                         {"F3", 1, 0.1 * 3, std::nullopt},
                                                         {"F2", 1, 0.2, std::nullopt}}));
}

TEST(EnricherParsing, AtosLinesAndStoryboardIDs) {
  struct Case {
    std::string output;
    std::vector<SourceLocation> expected;
  };
  // A location must end its line, ignoring trailing spaces or CR. It must not have nested
  // parentheses, may contain spaces in the path, and the ".h" extension is rejected. Line numbers
  // go up to the int64 maximum, and one more, or a non-ASCII digit, is rejected. Non-ASCII file
  // names are kept.
  const std::vector<Case> cases = {
      {"f (in App) (A.swift:1)\n\n\ng (in App) (B.mm:22)  \r\n", {{"A.swift", 1, {}}, {"B.mm", 22, {}}}},
      {"(dir (x)/A.swift:1)\n(A.swift:1) trailing\n(A.h:1)\n(A.swift:)\n", {}},
      {"x (in App) (/Users/me/My App/File.cpp:7)", {{"/Users/me/My App/File.cpp", 7, {}}}},
      {"(a.m:9223372036854775807)\n(a.m:9223372036854775808)\n(a.c:\u0663)\n", {{"a.m", 9223372036854775807, {}}}},
      {"(\u00e9t\u00e9.c:5)", {{"\u00e9t\u00e9.c", 5, {}}}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Enricher::parseAtos(c.output), c.expected) << c.output;

  // IDs are three ASCII letter-or-digit groups of three, two and three characters, of either case.
  // "ab-cd-efg" fails, and "abc-de-fghij" still yields its first ten characters.
  EXPECT_EQ(Enricher::storyboardIDs("Main.storyboard#abc-de-fgh/XYZ-12-345 ab-cd-efg abc-de-fghij"),
            (std::vector<std::string>{"abc-de-fgh", "XYZ-12-345", "abc-de-fgh"}));
  EXPECT_EQ(Enricher::storyboardIDs("abc-\u00e9e-fgh"), std::vector<std::string>{});
}

// Git answers only once all three of its commands have started, so a run
// that ran them one after another would never see them all.
TEST(EnricherGit, CommandsRunAtOnceAndReadAsFacts) {
  // Each call counts itself and waits up to 20 seconds for three calls to start. Run one after
  // another, the first call would time out with 124 and the expected facts would never appear.
  struct Gate {
    std::mutex lock;
    std::condition_variable changed;
    int started = 0;
  };
  auto gate = std::make_shared<Gate>();
  // The status parse drops the two-letter code, trims trailing space, keeps a rename as "old ->
  // new", and skips "MM" without a path as well as empty lines.
  std::string status = "M  a.swift\n?? new dir/b.swift \nR  old.swift -> new.swift\nMM\n\n";
  auto runner = std::make_shared<ScriptedRunner>([gate, status](const ScriptedRunner::Call& call) -> CommandResult {
    std::unique_lock hold(gate->lock);
    ++gate->started;
    gate->changed.notify_all();
    if (!gate->changed.wait_for(hold, std::chrono::seconds(20), [&] { return gate->started >= 3; })) return {124, ""};
    if (call.arguments.front() == "rev-parse") return {0, "  feature/x \n"};
    if (call.arguments.front() == "log") return {0, "abc1234 Subject line\n"};
    return {1, status};  // the status code is not looked at
  });
  const Enricher enricher(runner, nullptr, nullptr, "/nonexistent-home");
  EXPECT_EQ(enricher.gitInfo("/repo"),
            (GitInfo{"feature/x", "abc1234 Subject line", {"a.swift", "new dir/b.swift", "old.swift -> new.swift"}}));

  std::vector<std::vector<std::string>> arguments;
  for (const auto& call : runner->calls("git")) {
    EXPECT_EQ(call.folder, "/repo");
    // The status command is the only one prefixed with "-c", and it gets 6 seconds, while the
    // other commands get 4.
    EXPECT_EQ(call.timeout, call.arguments.front() == "-c" ? 6 : 4);
    arguments.push_back(call.arguments);
  }
  // The calls run at the same time, so their order varies and is sorted before comparing.
  std::sort(arguments.begin(), arguments.end());
  EXPECT_EQ(arguments, (std::vector<std::vector<std::string>>{{"-c", "core.fsmonitor=false", "status", "--porcelain"},
                                                              {"log", "-1", "--pretty=%h %s"},
                                                              {"rev-parse", "--abbrev-ref", "HEAD"}}));
}

TEST(EnricherGit, BranchQueryDecidesWhetherThereAreFacts) {
  struct Case {
    std::string label;
    CommandResult revParse, log, status;
    std::optional<GitInfo> expected;
  };
  // A failed or timed-out branch query yields no facts even when log and status succeed. An empty
  // branch is still kept, a failed log gives no commit and a timed-out status gives no files.
  const std::vector<Case> cases = {
      {"not a work tree", {128, ""}, {0, "abc x"}, {0, " M a.swift\n"}, std::nullopt},
      {"a timed-out branch query", {124, ""}, {0, "abc x"}, {0, ""}, std::nullopt},
      {"an empty branch is kept; no commit yet", {0, "\n"}, {128, "fatal"}, {124, ""}, GitInfo{"", std::nullopt, {}}},
  };
  for (const Case& c : cases) {
    auto runner = std::make_shared<ScriptedRunner>([&](const ScriptedRunner::Call& call) {
      if (call.arguments.front() == "rev-parse") return c.revParse;
      return call.arguments.front() == "log" ? c.log : c.status;
    });
    EXPECT_EQ(Enricher(runner, nullptr, nullptr, "/h").gitInfo("/repo"), c.expected) << c.label;
  }
}

class CodeContextTest : public EnricherTest {
 protected:
  std::optional<CodeContext> excerpt(const std::string& file, std::int64_t line,
                                     const std::optional<std::string>& root, bool withIndex = true) {
    // Every command fails with 127, so an excerpt here comes only from the files. The 4 asks for
    // four lines of context on each side.
    auto runner = std::make_shared<ScriptedRunner>([](const ScriptedRunner::Call&) { return CommandResult{127, ""}; });
    return enricher(runner, withIndex).codeContext(file, line, root, 4);
  }
};

TEST_F(CodeContextTest, PathChoicesAndLines) {
  writeFile(project_ / "Long.swift", numberedLines(100));
  writeFile(project_ / "Windows.swift", "a\r\nb\r\r\nc");
  writeFile(project_ / "Deep/Nested/Only.swift", "x\ny");
  writeFile(home_ / "Loose.swift", "loose\n");
  const std::string root = project_.string();
  const auto lines = [](int from, int to) {
    std::vector<std::string> out;
    for (int i = from; i <= to; ++i) out.push_back("line" + std::to_string(i));
    return out;
  };
  struct Case {
    std::string label;
    std::string file;
    std::int64_t line;
    std::optional<std::string> root;
    bool withIndex;
    std::optional<CodeContext> expected;
  };
  // A relative file is read from the root or found by its name in the index, and keeps the name it
  // was given. Deep/Nested/Only.swift exists but is neither at the root nor indexed, so it gives
  // none. With no root, the index root is the limit, and without an index the home folder is. A
  // root equal to the home folder is refused. "a\r\nb\r\r\nc" splits into "a", "b\r" and "c".
  const std::vector<Case> cases = {
      {"line 2 of 100", "Long.swift", 2, root, true, CodeContext{"Long.swift", 1, lines(1, 6), 2}},
      {"the middle", "Long.swift", 50, root, true, CodeContext{"Long.swift", 46, lines(46, 54), 50}},
      {"the last line, then the empty one after the final line feed", "Long.swift", 101, root, true,
       CodeContext{"Long.swift", 97, {"line97", "line98", "line99", "line100", ""}, 101}},
      {"past the end", "Long.swift", 102, root, true, std::nullopt},
      {"line 0", "Long.swift", 0, root, true, std::nullopt},
      {"a negative line", "Long.swift", std::numeric_limits<std::int64_t>::min(), root, true, std::nullopt},
      {"CR LF loses one CR", "Windows.swift", 2, root, true, CodeContext{"Windows.swift", 1, {"a", "b\r", "c"}, 2}},
      {"no root: the index's root judges", (project_ / "Long.swift").string(), 1, std::nullopt, true,
       CodeContext{(project_ / "Long.swift").string(), 1, lines(1, 5), 1}},
      {"by its name in the index", "Other/Pay.kt", 1, root, true,
       CodeContext{"Other/Pay.kt", 1, {"line1", "line2", "Modifier.testTag(\"pay\")", "line4", "line5"}, 1}},
      {"not in the index", "Only.swift", 1, root, true, std::nullopt},
      {"an absolute file under the given root", (project_ / "Long.swift").string(), 3, root, false,
       CodeContext{(project_ / "Long.swift").string(), 1, lines(1, 7), 3}},
      {"no root and no index: the home folder judges", (home_ / "Loose.swift").string(), 1, std::nullopt, false,
       CodeContext{(home_ / "Loose.swift").string(), 1, {"loose", ""}, 1}},
      {"outside the index's root", (home_ / "Loose.swift").string(), 1, std::nullopt, true, std::nullopt},
      {"a root that is the home folder", (home_ / "Loose.swift").string(), 1, home_.string(), true, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(excerpt(c.file, c.line, c.root, c.withIndex), c.expected) << c.label;
}

TEST_F(CodeContextTest, UnsafeFilesGiveNone) {
  // Each file below, or the way it is reached, is refused. The cases are a symlink leading out of
  // the project, a hidden folder, a ".txt" file, a FIFO, bytes that are not UTF-8, and a path
  // climbing out of the root.
  writeFile(base_.path() / "outside/Secret.swift", "secret\n");
  fs::create_symlink(base_.path() / "outside/Secret.swift", project_ / "Link.swift");
  writeFile(project_ / ".hidden/Hidden.swift", "hidden\n");
  writeFile(project_ / "notes.txt", "notes\n");
  writeFile(project_ / "Binary.swift", "\xff\xfe\n");
  ASSERT_EQ(::mkfifo((project_ / "Pipe.swift").c_str(), 0600), 0);
  for (const std::string file :
       {"Link.swift", ".hidden/Hidden.swift", "notes.txt", "Pipe.swift", "Binary.swift", "../../outside/Secret.swift"}) {
    EXPECT_EQ(excerpt(file, 1, project_.string()), std::nullopt) << file;
  }
}

// Sets environment variables for one test and puts the old values back.
class ScopedEnvironment {
 public:
  // The previous value, or its absence, is saved before overwriting. The destructor restores in
  // reverse order, so a name set twice ends at its first saved value.
  void set(const std::string& name, const std::string& value) {
    const char* old = std::getenv(name.c_str());
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    ::setenv(name.c_str(), value.c_str(), 1);
  }
  ~ScopedEnvironment() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) {
        ::setenv(it->first.c_str(), it->second->c_str(), 1);
      } else {
        ::unsetenv(it->first.c_str());
      }
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(EnricherRealGit, FactsOfATemporaryRepository) {
  TemporaryFolder base("kestrel-enricher-git");
  const fs::path home = base.path() / "home";
  const fs::path repo = base.path() / "repo";
  const fs::path plain = base.path() / "plain";
  fs::create_directories(home);
  fs::create_directories(plain);
  // A throwaway global config supplies a commit identity without touching the user's own.
  writeFile(base.path() / "gitconfig", "[user]\n\tname = Test\n\temail = test@example.com\n");
  ScopedEnvironment environment;
  environment.set("HOME", home.string());
  environment.set("GIT_CONFIG_GLOBAL", (base.path() / "gitconfig").string());
  environment.set("GIT_CONFIG_NOSYSTEM", "1");
  // The ceiling stops git from finding a repository above the base folder, so "plain" is not a
  // work tree.
  environment.set("GIT_CEILING_DIRECTORIES", base.path().string());

  const ProcessRunner runner;
  const auto git = [&](std::vector<std::string> arguments) {
    const CommandResult result = runner.run("git", arguments, repo.string(), CommandRunning::Seconds(20));
    EXPECT_EQ(result.code, 0) << arguments.front();
    return result.output;
  };
  fs::create_directories(repo);
  git({"init", "-q", "-b", "main"});
  writeFile(repo / "App.swift", "let a = 1\n");
  writeFile(repo / "Old.swift", "let b = 2\n");
  git({"add", "."});
  git({"commit", "-q", "-m", "First commit"});
  // The modified App.swift and the staged rename make status list "App.swift" and "Old.swift ->
  // New.swift".
  writeFile(repo / "App.swift", "let a = 3\n");
  git({"mv", "Old.swift", "New.swift"});
  const std::string hash(UnicodeText::trimmedWhiteSpace(git({"rev-parse", "--short", "HEAD"})));

  const Enricher enricher(std::make_shared<ProcessRunner>(), nullptr, nullptr, home.string());
  Ticket ticket = TestSupport::sampleTicket("01A");
  ticket.enrichment = Enrichment{};
  // The project root is preset and no index is given, so git facts come from this folder.
  ticket.enrichment->projectRoot = repo.string();
  EXPECT_EQ(enricher.enrich(ticket).enrichment->git,
            (GitInfo{"main", hash + " First commit", {"App.swift", "Old.swift -> New.swift"}}));

  ticket.enrichment->projectRoot = plain.string();
  EXPECT_EQ(enricher.enrich(ticket).enrichment->git, std::nullopt);
}

TEST(EnricherParsing, LongAtosLinesAndStoryboardsAreReadInLinearTime) {
  // Each input has many partial matches of the atos or storyboard patterns. Parsing must finish
  // within the shared bound, which only holds if time grows in step with input length.
  for (const std::string& output : {TestSupport::longRun("(a"), TestSupport::longRun("a", "(", ".swift:1"),
                                    TestSupport::longRun("(a.swift:1) ", "", "x"), TestSupport::longRun(" ", "(a.c:1)", "x")}) {
    EXPECT_LT(TestSupport::timeTaken([&] { Enricher::parseAtos(output); }), TestSupport::longInputBound);
  }
  EXPECT_LT(TestSupport::timeTaken([&] { Enricher::storyboardIDs(TestSupport::longRun("aaa-")); }),
            TestSupport::longInputBound);
}

}  // namespace
}  // namespace Kestrel::EnricherTests
