/*
 * Checks how Codex thread listings are built. CodexIndex::titles turns an index file into a map
 * from thread id to a cleaned title. CodexTranscript::thread reads a rollout's header lines and
 * first user message into a CodexThread. fixture() reads saved files, while rollout() builds a
 * two-line rollout in memory so each case changes only the header's id and source. A title found
 * in the index map replaces the transcript's own, and the modified date passed in becomes
 * lastActivity as it is.
 */
#include "KestrelCore/SessionDiscovery/CodexThread.hpp"

#include <gtest/gtest.h>

#include "KestrelProtocol/Support/Files.hpp"
#include "TestSupport/TestPaths.hpp"

namespace Kestrel::CodexThreadTests {
namespace {

// Reads a file by name from the fixtures folder beside these tests.
std::string fixture(std::string_view name) {
  return Files::readRegular(TestSupport::testsFile("KestrelCore/SessionDiscovery/fixtures/" + std::string(name)),
                            1 << 20, false)
      .value();
}

// A hyphenated UUID shared by the index fixture and the cases below, so a title in the index can
// be looked up by it.
const std::string appID = "0199a213-81c0-7800-8aa1-bbab2a035a53";

// Builds a rollout from two lines, each ending in a newline: a session_meta header with the given
// id, a fixed cwd and a fixed start time, then one user message whose text is request.
std::string rollout(std::string_view id, std::string_view source, std::string_view request = "Fix the cart") {
  std::string meta = R"({"type":"session_meta","payload":{"id":")" + std::string(id) +
                     R"(","cwd":"/Users/ann/app","timestamp":"2026-03-01T10:00:00Z")";
  // source is spliced in as raw JSON, so callers pass a quoted string or an object; an empty
  // source leaves the key out, which the cases below expect to read as an app thread.
  if (!source.empty()) meta += R"(,"source":)" + std::string(source);
  return meta + "}}\n" + R"({"type":"response_item","payload":{"type":"message","role":"user","content":[{"type":"input_text","text":")" +
         std::string(request) + "\"}]}}\n";
}

TEST(CodexIndex, TitlesFromTheThreadIndex) {
  const TextMap titles = CodexIndex::titles(fixture("codex-session-index.jsonl"));
  EXPECT_EQ(titles, (TextMap{
                        {appID, "Fix the checkout button"},  // the later line wins, cleaned
                        {"8e3f0b21-6d4c-4a2b-9f7e-2c3d4e5f6a71",
                         "Port the settings screen to the new design system and remove every leftover U..."},
                    }));
  // The long index title is cut to 80 characters, its three trailing dots included.
  EXPECT_EQ(titles.at("8e3f0b21-6d4c-4a2b-9f7e-2c3d4e5f6a71").size(), 80u);
}

TEST(CodexTranscript, ThreadFromARollout) {
  const Date modified = Date::fromSecondsSince1970(1'772'400'000);
  // The fixture's second header names a subagent thread, replacing the first.
  const auto fromFixture = CodexTranscript::thread(fixture("codex-rollout.jsonl"), modified, {});
  ASSERT_TRUE(fromFixture);
  EXPECT_EQ(fromFixture->id, "0199a213-81c0-7800-8aa1-bbab2a035a54");
  EXPECT_EQ(fromFixture->kind, CodexThread::Kind::subagent);
  EXPECT_EQ(fromFixture->cwd, "/Users/ann/app");
  // Titles taken from the transcript are cut shorter than index titles: this one is 60 characters
  // with its dots.
  EXPECT_EQ(fromFixture->title, "Make the checkout button work again on the cart screen af...");
  // lastActivity is the modified date handed in, not a time read from the file.
  EXPECT_EQ(fromFixture->lastActivity, modified);

  const TextMap titles = {{appID, "Named in the index"}};
  struct Case {
    std::string source;
    std::optional<CodexThread::Kind> kind;  // none: no thread
    std::string id = appID;
  };
  // Only a hyphenated UUID id yields a thread. A source of exec counts as cli, and both vscode and
  // a missing source count as app.
  const Case cases[] = {
      {R"("cli")", CodexThread::Kind::cli},
      {R"("exec")", CodexThread::Kind::cli},
      {R"("vscode")", CodexThread::Kind::app},
      {"", CodexThread::Kind::app},
      {R"({"subagent":"review"})", CodexThread::Kind::subagent},
      {R"("cli")", std::nullopt, "0199a21381c078008aa1bbab2a035a53"},  // no hyphens
      {R"("cli")", std::nullopt, "session-one"},
  };
  for (const Case& c : cases) {
    // No modified date is passed, so lastActivity must stay empty, while startedAt comes from the
    // header's timestamp and the title from the index map.
    const auto thread = CodexTranscript::thread(rollout(c.id, c.source), std::nullopt, titles);
    ASSERT_EQ(thread.has_value(), c.kind.has_value()) << c.source << " " << c.id;
    if (!thread) continue;
    EXPECT_EQ(thread->kind, *c.kind) << c.source;
    EXPECT_EQ(thread->title, "Named in the index");
    EXPECT_EQ(thread->startedAt, Date::parseISO8601("2026-03-01T10:00:00Z"));
    EXPECT_EQ(thread->lastActivity, std::nullopt);
  }
  // Empty text has no header, so no thread comes back.
  EXPECT_EQ(CodexTranscript::thread("", std::nullopt, titles), std::nullopt);
  // Without an index entry the transcript's own title stands.
  const auto unnamed = CodexTranscript::thread(rollout(appID, R"("cli")"), std::nullopt, {});
  ASSERT_TRUE(unnamed);
  EXPECT_EQ(unnamed->title, "Fix the cart");
}

}  // namespace
}  // namespace Kestrel::CodexThreadTests
