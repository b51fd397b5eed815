/*
 * Tests ChatLogs, which turns chat logs into a ChatRecord and title candidates, and also tests
 * SessionText::cleanTitle. readAll feeds entries one at a time into ChatLogs::record, sharing one
 * record and one candidate set the way a full parse would. The cases pin which value wins when
 * entries repeat a field, and how text is gathered from strings, objects and arrays. They also
 * cover how a project hash and folder name come from a path, and how whole documents and
 * JSON-lines logs become one record.
 */
#include "KestrelCore/SessionDiscovery/ChatLogs.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "KestrelCore/SessionDiscovery/SessionText.hpp"
#include "KestrelProtocol/Support/Files.hpp"
#include "TestSupport/TestPaths.hpp"

namespace Kestrel::ChatLogsTests {
namespace {

using nlohmann::json;

// State carried from entry to entry: the record being filled, started for AgentClient::gemini, and
// the title candidates seen so far.
struct Read {
  ChatRecord chat{AgentClient::gemini};
  ChatLogs::TitleCandidates candidates;
};

Read readAll(const std::vector<json>& entries) {
  Read read;
  // Order matters. A field keeps the first usable value, while a later non-empty summary replaces
  // an earlier one.
  for (const json& entry : entries) ChatLogs::record(entry, read.chat, read.candidates);
  return read;
}

TEST(ChatLogs, FirstValuesWinAndStartTimesMustRead) {
  // s1 sets the id but leaves startTime and cwd unset, since one cannot be parsed and the other is
  // a number. The second entry then fills projectHash, cwd and startedAt, but its id s2 loses.
  // Every value in the third entry loses.
  const Read read = readAll({
      {{"sessionId", "s1"}, {"startTime", "not a time"}, {"cwd", 3}},
      {{"sessionId", "s2"}, {"projectHash", "abc"}, {"cwd", "/p"}, {"startTime", "2025-03-01T12:30:05Z"}},
      {{"projectHash", "def"}, {"cwd", "/q"}, {"startTime", "2026-01-01T00:00:00Z"}},
  });
  ChatRecord expected{AgentClient::gemini};
  expected.id = "s1";
  expected.projectHash = "abc";
  expected.cwd = "/p";
  expected.startedAt = Date::parseISO8601("2025-03-01T12:30:05Z");
  EXPECT_EQ(read.chat, expected);
}

TEST(ChatLogs, TitleCandidates) {
  using Candidates = ChatLogs::TitleCandidates;
  const std::string hundred(100, 'w');
  // Candidates are ordered summary, custom title, first message. Tabs and newlines collapse to
  // single spaces, and " Named " is trimmed. The 100-character message becomes 77 characters plus
  // "...", 80 in all. Parts are joined with a space, and content is appended right after them,
  // giving "a bc".
  const struct {
    const char* what;
    std::vector<json> entries;
    Candidates candidates;
  } cases[] = {
      {"an empty summary keeps the earlier one; a later one replaces it",
       {{{"summary", "one"}}, {{"summary", ""}}, {{"summary", "two\tlines\nhere"}}},
       {"two lines here", std::nullopt, std::nullopt}},
      {"$set wins over a plain summary in the same entry",
       {{{"summary", "plain"}, {"$set", {{"summary", "set"}}}}},
       {"set", std::nullopt, std::nullopt}},
      {"custom titles need the subtype and a non-empty payload title",
       {{{"subtype", "custom_title"}},
        {{"subtype", "custom_title"}, {"systemPayload", {{"customTitle", ""}}}},
        {{"subtype", "other"}, {"systemPayload", {{"customTitle", "no"}}}},
        {{"subtype", "custom_title"}, {"systemPayload", {{"customTitle", " Named "}}}}},
       {std::nullopt, "Named", std::nullopt}},
      {"a user entry of another subtype cannot give the first message",
       {{{"type", "user"}, {"subtype", "tool"}, {"content", "no"}},
        {{"type", "user"}, {"subtype", "mid_turn_user_message"}, {"content", "yes"}},
        {{"type", "user"}, {"content", "later"}}},
       {std::nullopt, std::nullopt, "yes"}},
      {"without a subtype it can; an empty text leaves the search open",
       {{{"type", "user"}, {"content", ""}}, {{"type", "gemini"}, {"content", "reply"}}, {{"type", "user"}, {"content", "hi"}}},
       {std::nullopt, std::nullopt, "hi"}},
      {"parts directly followed by content; long texts cut",
       {{{"type", "user"}, {"content", ""}, {"message", {{"parts", json::array({{{"text", "a"}}, {{"text", "b"}}})}, {"content", "c"}}}}},
       {std::nullopt, std::nullopt, "a bc"}},
      {"a 100-character message",
       {{{"type", "user"}, {"content", json::array({{{"text", hundred}}})}}},
       {std::nullopt, std::nullopt, std::string(77, 'w') + "..."}},
  };
  for (const auto& c : cases) EXPECT_EQ(readAll(c.entries).candidates, c.candidates) << c.what;
}

// A string is returned as is. An array of objects joins their text fields with single spaces and
// skips objects with none. One non-object element in an array empties the whole result. A
// non-string text, a number, null or a null pointer all give "".
TEST(ChatLogs, ContentText) {
  const struct {
    json value;
    std::string text;
  } cases[] = {
      {"plain", "plain"},
      {json::array({{{"text", "a"}}, {{"type", "image"}}, {{"text", "b"}}}), "a b"},
      {json::array({{{"text", "a"}}, "b"}), ""},  // every element must be an object
      {{{"text", "in an object"}}, "in an object"},
      {{{"text", 5}}, ""},
      {42, ""},
      {nullptr, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ChatLogs::contentText(&c.value), c.text) << c.value.dump();
  EXPECT_EQ(ChatLogs::contentText(nullptr), "");
}

TEST(ChatLogs, ProjectHashIsTheSHA256OfThePathAsGiven) {
  // The hash covers the bytes exactly as given. The trailing-slash check shows that paths are not
  // normalised first, so callers must pass the same spelling every time.
  EXPECT_EQ(ChatLogs::projectHash(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(ChatLogs::projectHash("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_NE(ChatLogs::projectHash("/Users/ann/app"), ChatLogs::projectHash("/Users/ann/app/"));
}

std::string fixture(std::string_view name) {
  // value() throws if nothing came back, so a missing fixture fails the test instead of parsing an
  // empty log.
  return Files::readRegular(TestSupport::testsFile("KestrelCore/SessionDiscovery/fixtures/" + std::string(name)),
                            1 << 20, false)
      .value();
}

TEST(ChatLogs, ParsesAGeminiDocument) {
  const std::string log = fixture("gemini-chat.json");
  ChatRecord expected{AgentClient::gemini};
  expected.id = "4f6a2c1e-9b3d-4e8a-a1c2-7d5e6f8a9b0c";
  expected.projectHash = "0f1e2d3c4b5a69788796a5b4c3d2e1f00f1e2d3c4b5a69788796a5b4c3d2e1f0";
  expected.startedAt = Date::parseISO8601("2026-03-02T09:14:07.512Z");
  expected.title = "The login screen crashes on iPad when rotating";
  expected.lastActivity = Date::parseISO8601("2026-03-02T10:02:44.031Z");
  // With no file time given, lastActivity comes from the document's own field.
  EXPECT_EQ(ChatLogs::parse(log, AgentClient::gemini, std::nullopt), expected);
  // The file's own time wins over "lastUpdated".
  expected.lastActivity = Date::fromSecondsSince1970(1'772'500'000);
  EXPECT_EQ(ChatLogs::parse(log, AgentClient::gemini, expected.lastActivity), expected);
}

TEST(ChatLogs, ParsesAQwenLogOfJSONLines) {
  ChatRecord expected{AgentClient::qwenCode};
  expected.id = "c0ffee00-1111-4222-8333-444455556666";
  expected.cwd = "/Users/ann/Shop App";
  expected.startedAt = Date::parseISO8601("2026-03-04T15:00:01.250Z");  // the first line with a timestamp
  expected.title = "Dark mode";                                         // the custom title over the prompt
  EXPECT_EQ(ChatLogs::parse(fixture("qwen-chat.jsonl"), AgentClient::qwenCode, std::nullopt), expected);
}

TEST(ChatLogs, ParseEdgeCases) {
  // Every edge case is parsed as a gemini log with no file time.
  const auto parse = [](std::string_view log) { return ChatLogs::parse(log, AgentClient::gemini, std::nullopt); };
  // One non-object message: no message is read, only the top level.
  const auto mixed = parse(R"({"sessionId":"s","messages":[{"type":"user","content":"hi"},3]})");
  ASSERT_TRUE(mixed);
  EXPECT_EQ(mixed->title, std::nullopt);
  // A "startTime" read first keeps later timestamps out.
  const auto started = parse("{\"sessionId\":\"s\"}\n{\"startTime\":\"2026-01-02T00:00:00Z\",\"timestamp\":\"2026-01-01T00:00:00Z\"}");
  ASSERT_TRUE(started);
  EXPECT_EQ(started->startedAt, Date::parseISO8601("2026-01-02T00:00:00Z"));
  // Only a prompt: titled by its first line, clipped.
  const auto prompt = parse(R"({"type":"user","content":")" + std::string(70, 'p') + R"("})");
  ASSERT_TRUE(prompt);
  EXPECT_EQ(prompt->title, std::string(57, 'p') + "...");
  // The summary comes before the prompt.
  const auto summary = parse("{\"type\":\"user\",\"content\":\"hi\"}\n{\"summary\":\"Sum\"}");
  ASSERT_TRUE(summary);
  EXPECT_EQ(summary->title, "Sum");
  // None of these gives a record: empty text, an empty object, a log whose only object is a reply,
  // and a top-level array wrapping an object.
  for (const char* nothing : {"", "{}", "{\"type\":\"gemini\",\"content\":\"reply\"}\n[1]\nnot json", "[{\"sessionId\":\"s\"}]"}) {
    EXPECT_EQ(parse(nothing), std::nullopt) << nothing;
  }
}

TEST(ChatLogs, GeminiProjectsAndQwenFolders) {
  EXPECT_EQ(ChatLogs::geminiProjects(fixture("gemini-projects.json")),
            (TextMap{{"/Users/ann/shop", "shop"}, {"/Users/ann/Shop App", "shop-app"}}));
  // A single non-string value, a projects array, a top-level array, broken JSON or empty text each
  // empty the whole map. No partial result is kept.
  for (const char* none : {R"({"projects":{"/a":"a","/b":2}})", R"({"projects":[]})", "[]", "{", ""}) {
    EXPECT_TRUE(ChatLogs::geminiProjects(none).empty()) << none;
  }
  // Slashes and spaces both become "-".
  EXPECT_EQ(ChatLogs::qwenProjectDirName("/Users/ann/Shop App"), "-Users-ann-Shop-App");
}

// Whitespace runs collapse and the ends are trimmed. A zero-width space counts as a space, but a
// no-break space is kept. Eighty characters pass unchanged; 81 become 77 plus "...". A byte that
// is not valid UTF-8 becomes U+FFFD.
TEST(SessionText, CleanTitle) {
  const struct {
    std::string text;
    std::string cleaned;
  } cases[] = {
      {"  Fix\tthe\n\nlogin  crash ", "Fix the login crash"},
      {"zero\u200bwidth", "zero width"},
      {"keep\u00a0no-break", "keep\u00a0no-break"},
      {" \n \r\n ", ""},
      {std::string(80, 'x'), std::string(80, 'x')},
      {std::string(81, 'x'), std::string(77, 'x') + "..."},
      {"bad \xff byte", "bad \uFFFD byte"},
  };
  for (const auto& c : cases) EXPECT_EQ(SessionText::cleanTitle(c.text), c.cleaned) << c.text;
}

}  // namespace
}  // namespace Kestrel::ChatLogsTests
