/*
 * Tests ClaudeTranscript. signals reads a JSON-lines transcript, a file time and a count into
 * SessionSignals. finishedTurn finds when an assistant turn ended, and fileNames pulls file names
 * out of text. The without helper lets the title test strip one title source after another and
 * watch the fallback order.
 */
#include "KestrelCore/SessionDiscovery/ClaudeTranscript.hpp"

#include <gtest/gtest.h>

#include "KestrelProtocol/Support/Files.hpp"
#include "TestSupport/TestPaths.hpp"
#include "TestSupport/LongInput.hpp"

namespace Kestrel::ClaudeTranscriptTests {
namespace {

// Passed as the file time. A transcript with no readable time reports it as lastActivity.
const Date modified = Date::fromSecondsSince1970(1'800'000'000);

std::string fixture() {
  return Files::readRegular(TestSupport::testsFile("KestrelCore/SessionDiscovery/fixtures/claude-transcript.jsonl"),
                            1 << 20, false)
      .value();
}

// The transcript without the lines that hold `part`.
std::string without(const std::string& text, std::string_view part) {
  // Each newline-terminated line, together with its '\n', is kept only if it lacks part. Text
  // after the last newline is never kept.
  std::string kept;
  std::size_t start = 0;
  for (std::size_t end = text.find('\n'); end != std::string::npos; start = end + 1, end = text.find('\n', start)) {
    const std::string_view line(text.data() + start, end - start + 1);
    if (line.find(part) == std::string_view::npos) kept += line;
  }
  return kept;
}

TEST(ClaudeTranscript, SignalsOfAHandWrittenTranscript) {
  // The third argument bounds recentFiles: 0 gives none, and 1000 lists all six names in order.
  const SessionSignals signals = ClaudeTranscript::signals(fixture(), modified, 4);
  SessionSignals expected;
  expected.title = "Login fixes";  // written before the AI title, still first
  expected.titleIsNamed = true;
  // The last readable time in file order, not the greatest.
  expected.lastActivity = Date::parseISO8601("2025-03-01T10:03:30Z");
  expected.recentFiles = {"Checkout.tsx", "LoginView.swift", "App.js", "Analysis.ipynb", "Auth.swift"};
  expected.gitBranch = "feature/login";  // HEAD later does not clear it
  expected.isBusy = true;                // a user entry, then only a summary
  EXPECT_EQ(signals, expected);

  EXPECT_EQ(ClaudeTranscript::signals(fixture(), modified, 1000).recentFiles,
            (std::vector<std::string>{"Checkout.tsx", "LoginView.swift", "App.js", "Analysis.ipynb", "Auth.swift",
                                      "Session.ts"}));
  EXPECT_TRUE(ClaudeTranscript::signals(fixture(), modified, 0).recentFiles.empty());
}

TEST(ClaudeTranscript, TitleFallsFromCustomToAIToSummaryToFirstPrompt) {
  const std::string text = fixture();
  // Each step removes one more source: the custom title, then the AI title, then every summary
  // line, then the first prompt.
  const std::string noCustom = without(text, "custom-title");
  const std::string noAI = without(noCustom, "ai-title");
  const std::string noSummary = without(noAI, "\"summary\"");
  const struct {
    const std::string& text;
    std::optional<std::string> title;
    bool named;
  } cases[] = {
      {noCustom, "Fixing the login crash", false},
      {noAI, "", false},  // the last summary is empty, and still taken
      {noSummary, "Fix the login crash in LoginView.swift", false},  // past meta and "<" prompts
      {without(noSummary, "Fix the login"), "now run the tests for Checkout.tsx", false},
  };
  // Only the custom title counts as named, so every fallback reports titleIsNamed false.
  for (const auto& c : cases) {
    const SessionSignals signals = ClaudeTranscript::signals(c.text, modified, 4);
    EXPECT_EQ(signals.title, c.title);
    EXPECT_EQ(signals.titleIsNamed, c.named);
  }
  const std::string longPrompt(80, 'p');
  // An 80-character prompt becomes 57 characters plus "...", 60 in all. The default-constructed
  // file time does not affect the title.
  EXPECT_EQ(ClaudeTranscript::signals(R"({"type":"user","message":{"content":")" + longPrompt + "\"}}", {}, 1).title,
            std::string(57, 'p') + "...");
}

TEST(ClaudeTranscript, EmptyAndBrokenTranscripts) {
  // Empty text, lines that are not objects or are cut short, and a gitBranch of HEAD all give
  // default signals. HEAD is never recorded as a branch.
  for (const std::string_view text : {"", "not json\n[1]\n{\"type\":\"user\"", "{\"gitBranch\":\"HEAD\"}"}) {
    SessionSignals expected;
    expected.lastActivity = modified;
    EXPECT_EQ(ClaudeTranscript::signals(text, modified, 5), expected) << text;
  }
}

// Only user and assistant entries decide. A trailing system or summary line changes nothing. An
// assistant entry is busy only when its stop_reason is tool_use, and a user entry leaves the
// session busy.
TEST(ClaudeTranscript, BusyFollowsTheLastUserOrAssistantEntry) {
  const struct {
    std::string_view text;
    bool busy;
  } cases[] = {
      {R"({"type":"assistant","message":{"stop_reason":"end_turn"}})", false},
      {R"({"type":"assistant","message":{"stop_reason":"tool_use"}})", true},
      {R"({"type":"assistant","message":{}})", false},
      {"{\"type\":\"user\"}\n{\"type\":\"assistant\",\"message\":{\"stop_reason\":\"end_turn\"}}\n{\"type\":\"system\"}", false},
      {"{\"type\":\"assistant\",\"message\":{\"stop_reason\":\"end_turn\"}}\n{\"type\":\"user\"}\n{\"type\":\"summary\"}", true},
  };
  for (const auto& c : cases) EXPECT_EQ(ClaudeTranscript::signals(c.text, {}, 0).isBusy, c.busy) << c.text;
}

TEST(ClaudeTranscript, FinishedTurnIsTheFirstEndOfTurnStrictlyAfter) {
  // Only assistant lines with end_turn count. The tool_use line and the user line carrying
  // end_turn are skipped.
  const std::string text =
      "{\"type\":\"assistant\",\"timestamp\":\"2025-03-01T10:04:00Z\",\"message\":{\"stop_reason\":\"end_turn\"}}\n"
      "{\"type\":\"assistant\",\"timestamp\":\"2025-03-01T10:05:00Z\",\"message\":{\"stop_reason\":\"tool_use\"}}\n"
      "{\"type\":\"user\",\"timestamp\":\"2025-03-01T10:06:00Z\",\"message\":{\"stop_reason\":\"end_turn\"}}\n"
      "{\"type\":\"assistant\",\"timestamp\":\"2025-03-01T10:09:00Z\",\"message\":{\"stop_reason\":\"end_turn\"}}\n"
      "{\"type\":\"assistant\",\"timestamp\":\"2025-03-01T10:07:00Z\",\"message\":{\"stop_reason\":\"end_turn\"}}\n";
  const auto at = [](std::string_view t) { return *Date::parseISO8601(t); };
  EXPECT_EQ(ClaudeTranscript::finishedTurn(text, at("2025-03-01T10:00:00Z")), at("2025-03-01T10:04:00Z"));
  // Stamped exactly at `after`: not after it. The next in file order wins,
  // though a later line is earlier.
  EXPECT_EQ(ClaudeTranscript::finishedTurn(text, at("2025-03-01T10:04:00Z")), at("2025-03-01T10:09:00Z"));
  // After 10:09 nothing qualifies: the 10:07 line comes later in the file but is stamped earlier.
  EXPECT_EQ(ClaudeTranscript::finishedTurn(text, at("2025-03-01T10:09:00Z")), std::nullopt);
  EXPECT_EQ(ClaudeTranscript::finishedTurn(fixture(), at("2025-03-01T10:03:59Z")), at("2025-03-01T10:04:00Z"));
}

TEST(ClaudeTranscript, LongRunsOfNameCharactersAreReadOnce) {
  // Each text is one very long run: name characters alone, with dots, with an extension cut short,
  // and with a full .swift ending. Every run must be scanned within the bound.
  for (const std::string& text : {TestSupport::longRun("a"), TestSupport::longRun("a."), TestSupport::longRun("a.swif"),
                                  TestSupport::longRun("a", "", ".swift")}) {
    EXPECT_LT(TestSupport::timeTaken([&] { ClaudeTranscript::fileNames(text); }), TestSupport::longInputBound);
  }
  // The run that ends in .swift yields exactly one name, so the fast scan still finds the match.
  EXPECT_EQ(ClaudeTranscript::fileNames(TestSupport::longRun("a", "", ".swift")).size(), 1u);
}

}  // namespace
}  // namespace Kestrel::ClaudeTranscriptTests
