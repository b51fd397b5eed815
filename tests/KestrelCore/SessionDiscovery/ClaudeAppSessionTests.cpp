/*
 * Tests the desktop app's session files through ClaudeAppSessions and live session records through
 * ClaudeLiveRegistry, plus the SessionText date and ID helpers and
 * ClaudeTranscript::projectDirName. fixture returns parsed JSON, so each Variants case can patch
 * fields with update and dump back to text. Each parser is therefore exercised through its text
 * entry point, with one field changed at a time.
 */
#include "KestrelCore/SessionDiscovery/ClaudeAppSession.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "KestrelCore/SessionDiscovery/ClaudeTranscript.hpp"
#include "KestrelCore/SessionDiscovery/SessionText.hpp"
#include "KestrelProtocol/Support/Files.hpp"
#include "TestSupport/TestPaths.hpp"

namespace Kestrel::ClaudeAppSessionTests {
namespace {

nlohmann::json fixture(std::string_view name) {
  const std::string path = "KestrelCore/SessionDiscovery/fixtures/" + std::string(name);
  return nlohmann::json::parse(Files::readRegular(TestSupport::testsFile(path), 1 << 20, false).value());
}

// Numbers up to and including 1e11 read as seconds. 1,765,893,600,000 is taken as milliseconds and
// lands on the same date as 1,765,893,600 seconds. Zero, negatives, numeric strings, booleans and
// null give no date.
TEST(SessionText, Date) {
  const auto at = [](const nlohmann::json& value) { return SessionText::date(&value); };
  EXPECT_EQ(at(1'765'893'600), Date::fromSecondsSince1970(1'765'893'600));
  EXPECT_EQ(at(1'765'893'600'000), Date::fromSecondsSince1970(1'765'893'600));
  EXPECT_EQ(at(1.5), Date::fromSecondsSince1970(1.5));
  EXPECT_EQ(at(1e11), Date::fromSecondsSince1970(1e11));  // the bound itself is still seconds
  for (const nlohmann::json& none : {nlohmann::json(0), nlohmann::json(-5), nlohmann::json("1765893600"),
                                     nlohmann::json(true), nlohmann::json(nullptr)}) {
    EXPECT_EQ(at(none), std::nullopt) << none;
  }
  EXPECT_EQ(SessionText::date(nullptr), std::nullopt);
}

TEST(SessionText, SafeIDsAndProjectFolders) {
  // The empty ID counts as safe. Underscores, dots, spaces and non-ASCII letters are each
  // rejected.
  EXPECT_TRUE(SessionText::isSafeID(""));
  EXPECT_TRUE(SessionText::isSafeID("Ab-09"));
  for (const char* unsafe : {"a_b", "a.b", "caf\u00e9", "a b"}) EXPECT_FALSE(SessionText::isSafeID(unsafe)) << unsafe;
  EXPECT_EQ(ClaudeTranscript::projectDirName("/Users/ann/my.app"), "-Users-ann-my-app");
  // Each Unicode scalar that is not a letter or digit becomes one "-", however many UTF-8 bytes it
  // takes. So "/a b_c/" gives "-a-b-c-", and the two-byte é and four-byte emoji add one "-" each.
  EXPECT_EQ(ClaudeTranscript::projectDirName("/a b_c/\u00e9\U0001F600"), "-a-b-c---");  // one "-" per scalar
}

TEST(ClaudeAppSessions, ParsesADesktopConversation) {
  const auto session = ClaudeAppSessions::parse(fixture("claude-app-session.json").dump());
  ASSERT_TRUE(session);
  EXPECT_EQ(session->sessionID, "local_3f2a9c1e-7b4d-4e8a-9c61-2d5e8f0a1b7c");
  EXPECT_EQ(session->cliSessionID, "8d1f0c3a-5e2b-4a97-b6d4-1c9e7f3a2b58");
  EXPECT_EQ(session->cwd, "/Users/ann/Projects/Shop");
  EXPECT_EQ(session->title, "Fix the checkout button crash");
  EXPECT_EQ(session->lastActivity, Date::fromSecondsSince1970(1'765'893'600));
  EXPECT_EQ(session->lastFocused, Date::fromSecondsSince1970(1'765'893'000));
  // A session file needs the local_ prefix and must end in .json, so a .tmp file beside it is
  // ignored.
  EXPECT_TRUE(ClaudeAppSessions::isSessionFile("local_abc.json"));
  EXPECT_FALSE(ClaudeAppSessions::isSessionFile("local_abc.json.tmp"));
  EXPECT_FALSE(ClaudeAppSessions::isSessionFile("abc.json"));
}

TEST(ClaudeAppSessions, Variants) {
  const struct {
    const char* what;
    nlohmann::json change;
    bool parses;
  } cases[] = {
      {"id of the prefix alone", {{"sessionId", "local_"}}, false},
      {"64 characters after the prefix", {{"sessionId", "local_" + std::string(64, 'a')}}, true},
      {"65 characters after the prefix", {{"sessionId", "local_" + std::string(65, 'a')}}, false},
      {"underscore after the prefix", {{"sessionId", "local_a_b"}}, false},
      {"other prefix", {{"sessionId", "remote_abc"}}, false},
      {"id not a text", {{"sessionId", 7}}, false},
      {"archived", {{"isArchived", true}}, false},
      {"archived as a text", {{"isArchived", "true"}}, true},
  };
  for (const auto& c : cases) {
    nlohmann::json file = fixture("claude-app-session.json");
    file.update(c.change);
    EXPECT_EQ(ClaudeAppSessions::parse(file.dump()).has_value(), c.parses) << c.what;
  }
  // A blank title cleans to empty and becomes nullopt, not an empty string.
  nlohmann::json both = fixture("claude-app-session.json");
  both["cwd"] = "/Users/ann/Other";
  both["title"] = " \n ";
  const auto session = ClaudeAppSessions::parse(both.dump());
  ASSERT_TRUE(session);
  EXPECT_EQ(session->cwd, "/Users/ann/Other");
  EXPECT_EQ(session->title, std::nullopt);
  // Empty text, an array, a truncated object and a bare string all fail to parse.
  for (const char* bad : {"", "[]", "{\"sessionId\":\"local_a\"", "\"local_a\""}) {
    EXPECT_EQ(ClaudeAppSessions::parse(bad), std::nullopt) << bad;
  }
}

TEST(ClaudeLiveRegistry, ParsesALiveRecord) {
  const auto session = ClaudeLiveRegistry::parse(fixture("claude-live-session.json").dump());
  ASSERT_TRUE(session);
  EXPECT_EQ(session->pid, 48213);
  EXPECT_EQ(session->sessionID, "8d1f0c3a-5e2b-4a97-b6d4-1c9e7f3a2b58");
  EXPECT_EQ(session->cwd, "/Users/ann/Projects/Shop");
  EXPECT_EQ(session->name, "checkout crash");
  EXPECT_TRUE(session->nameIsDerived);
  EXPECT_EQ(session->entrypoint, "cli");
  EXPECT_EQ(session->hostSessionID, std::nullopt);
  EXPECT_EQ(session->status, "busy");
  EXPECT_EQ(session->startedAt, Date::fromSecondsSince1970(1'765'890'000.123));
  // An entrypoint of cli with no host session ID is not app-hosted.
  EXPECT_FALSE(session->isAppHosted());
}

TEST(ClaudeLiveRegistry, Variants) {
  const struct {
    const char* what;
    nlohmann::json change;
    std::optional<std::int64_t> pid;
  } cases[] = {
      {"pid as a text", {{"pid", "48213"}}, std::nullopt},
      {"pid as a fraction", {{"pid", 48213.9}}, 48213},
      {"pid past 64 bits", {{"pid", 18446744073709551615ull}}, std::nullopt},
      {"pid far past 64 bits", {{"pid", 1e30}}, std::nullopt},
      {"empty session id", {{"sessionId", ""}}, std::nullopt},
      {"no session id", {{"sessionId", nullptr}}, std::nullopt},
  };
  for (const auto& c : cases) {
    nlohmann::json file = fixture("claude-live-session.json");
    file.update(c.change);
    const auto session = ClaudeLiveRegistry::parse(file.dump());
    // Comparing the pid or nullopt checks both whether the parse succeeded and what pid it read.
    EXPECT_EQ(session ? std::optional(session->pid) : std::nullopt, c.pid) << c.what;
  }
  nlohmann::json user = fixture("claude-live-session.json");
  // A nameSource of "user" marks the name as not derived.
  user["nameSource"] = "user";
  EXPECT_FALSE(ClaudeLiveRegistry::parse(user.dump())->nameIsDerived);

  // Either a host session ID or the claude-desktop entrypoint makes a session app-hosted.
  ClaudeLiveSession hosted{.pid = 1, .sessionID = "s", .entrypoint = "cli", .hostSessionID = "local_abc"};
  EXPECT_TRUE(hosted.isAppHosted());
  hosted = {.pid = 1, .sessionID = "s", .entrypoint = "claude-desktop"};
  EXPECT_TRUE(hosted.isAppHosted());
}

}  // namespace
}  // namespace Kestrel::ClaudeAppSessionTests
