#include "KestrelCore/SessionDiscovery/ChatLogs.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "KestrelCore/SessionDiscovery/SessionText.hpp"

namespace Kestrel::ChatLogsTests {
namespace {

using nlohmann::json;

struct Read {
  ChatRecord chat{AgentClient::gemini};
  ChatLogs::TitleCandidates candidates;
};

Read readAll(const std::vector<json>& entries) {
  Read read;
  for (const json& entry : entries) ChatLogs::record(entry, read.chat, read.candidates);
  return read;
}

TEST(ChatLogs, FirstValuesWinAndStartTimesMustRead) {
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
  EXPECT_EQ(ChatLogs::projectHash(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(ChatLogs::projectHash("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_NE(ChatLogs::projectHash("/Users/ann/app"), ChatLogs::projectHash("/Users/ann/app/"));
}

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
