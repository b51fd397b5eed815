/*
 * Checks CodexTranscript::info, which scans a rollout's JSON lines into an Info. The Info holds
 * header fields (cwd, id, source, originator, start time) and signals: a title from the first
 * usable user request, recent file names and the git branch. The first test compares the Info read
 * from a fixture with one spelled out field by field. The second feeds small hand-made transcripts
 * to pin which user messages and header payloads are used and which are skipped.
 */
#include "KestrelCore/SessionDiscovery/CodexTranscript.hpp"

#include <gtest/gtest.h>

#include "KestrelProtocol/Support/Files.hpp"
#include "KestrelProtocol/Support/KestrelJSON.hpp"
#include "TestSupport/TestPaths.hpp"

namespace Kestrel::CodexTranscriptTests {
namespace {

// A fixed modification time passed to info(); the expected Info takes its lastActivity straight
// from it.
const Date modified = Date::fromSecondsSince1970(1'800'000'000);

TEST(CodexTranscript, InfoOfARollout) {
  const std::string text =
      Files::readRegular(TestSupport::testsFile("KestrelCore/SessionDiscovery/fixtures/codex-rollout.jsonl"), 1 << 20,
                         false)
          .value();
  CodexTranscript::Info expected;
  expected.cwd = "/Users/ann/app";                         // only the first header names it
  expected.id = "0199a213-81c0-7800-8aa1-bbab2a035a54";    // the second header's
  expected.source = "subagent";                            // an object
  expected.originator = "codex_cli_rs";
  expected.startedAt = Date::parseISO8601("2025-09-01T08:00:00.000Z");
  expected.signals.title = "Make the checkout button work again on the cart screen af...";
  expected.signals.lastActivity = modified;
  // The last line first, its keys in sorted order; names after escaped line
  // feeds and tabs keep the escape's letter; Early.swift, 51 lines from the
  // end, is not searched.
  expected.signals.recentFiles = {"Alpha.ts", "App.swift", "Zeta.kt", "nCart.swift", "tView.tsx"};
  expected.signals.gitBranch = "main";
  // Compares the whole struct at once; on a mismatch the actual Info is printed as pretty JSON, so
  // the differing field can be spotted.
  const CodexTranscript::Info info = CodexTranscript::info(text, modified);
  EXPECT_EQ(info, expected) << KestrelJSON::encoder(true).encode(info);
  // With no modified date, lastActivity stays empty, because it is not taken from the transcript
  // text.
  EXPECT_EQ(CodexTranscript::info(text, std::nullopt).signals.lastActivity, std::nullopt);
}

TEST(CodexTranscript, RequestsAndHeaders) {
  // Wraps content, spliced in as raw JSON, in a user message line, so a case can pass a plain
  // string, a part array or a part list with a non-object element.
  const auto user = [](std::string_view content) {
    return R"({"type":"response_item","payload":{"type":"message","role":"user","content":)" + std::string(content) + "}}\n";
  };
  // Each case gives the title and source it expects; the id is checked to be empty in all of them.
  const struct {
    std::string text;
    std::optional<std::string> title;
    std::optional<std::string> source;
  } cases[] = {
      {user(R"([{"text":"first line\nsecond"}])"), "first line", std::nullopt},
      {user(R"("a plain string")") + user(R"([{"text":"## My request:"}])") + user(R"([{"text":"x"}, 3])") +
           user(R"([{"text":" ok "}])"),
       "ok", std::nullopt},
      {R"({"type":"session_meta","payload":{"source":"cli","type":"message","role":"user","content":[{"text":"from the header"}]}})",
       "from the header", "cli"},
      {R"({"type":"session_meta"})" "\n" R"({"type":"session_meta","payload":[]})", std::nullopt, std::nullopt},
      {R"({"type":"session_meta","payload":{"source":7,"id":5}})", std::nullopt, std::nullopt},
  };
  // In the second case the first three user messages yield no title, so the fourth's text, trimmed
  // to "ok", wins. In the third, a header payload that also carries message fields gives both the
  // source and a title. Headers with no payload, an array payload, or a numeric source and id give
  // nothing.
  for (const auto& c : cases) {
    const auto info = CodexTranscript::info(c.text, {});
    EXPECT_EQ(info.signals.title, c.title) << c.text;
    EXPECT_EQ(info.source, c.source) << c.text;
    // Even the fifth case, whose header holds a numeric id, must leave id empty.
    EXPECT_FALSE(info.id) << c.text;
  }
}

}  // namespace
}  // namespace Kestrel::CodexTranscriptTests
