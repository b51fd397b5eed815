/*
 * Tests AgentSession's JSON form (which fields are defaulted and which inputs are refused), its
 * project name and destination, and the lexical path helpers SessionPaths::normalized and
 * PathText::lastComponent.
 */
#include "KestrelCore/Agents/AgentSession.hpp"

#include <gtest/gtest.h>

#include "KestrelCore/Agents/SessionPaths.hpp"
#include "KestrelProtocol/Support/CodingError.hpp"
#include "KestrelProtocol/Support/KestrelJSON.hpp"
#include "TestSupport/SampleSession.hpp"
#include "KestrelProtocol/Support/PathText.hpp"

namespace Kestrel::AgentSessionTests {
namespace {

// Every session here is a Codex sample, so each expected destination names "Codex".
AgentSession session(std::string id, std::optional<std::string> folder = std::nullopt) {
  return TestSupport::sampleSession(std::move(id), AgentClient::codex, std::move(folder));
}

AgentSession decode(std::string_view json) { return KestrelJSON::decoder().decode<AgentSession>(json); }

TEST(AgentSession, JSONFormWithItsDefaults) {
  // Compact encoding leaves unset optional fields out but writes hasMCP and opener with their
  // defaults.
  EXPECT_EQ(KestrelJSON::encoder(false).encode(session("s1")),
            R"({"id":"s1","client":"codex","hostApp":"Terminal","hasMCP":false,"opener":{"app":{}}})");

  AgentSession full = session("s2", "/Users/me/app");
  full.hostBundleID = "com.apple.Terminal";
  full.windowTitle = "app — zsh";
  full.tabHint = "2";
  full.lastFocused = Date::fromSecondsSince1970(1'700'000'000.5);
  full.hasMCP = true;
  full.opener = ConversationOpener::window("app — zsh");
  full.tty = "ttys003";
  full.processID = 501;
  full.conversationID = "c-1";
  full.folderName = "app";
  full.conversationTitle = "Fix the login";
  // A session with every field set must survive encoding and decoding unchanged.
  EXPECT_EQ(decode(KestrelJSON::encoder(true).encode(full)), full);

  // An opener that is not an object, or that holds two cases, falls back to the app opener; a
  // missing hasMCP reads as false.
  AgentSession lenient = decode(R"({"id":"s1","client":"codex","hostApp":"Terminal","opener":7})");
  EXPECT_FALSE(lenient.hasMCP);
  EXPECT_EQ(lenient.opener, ConversationOpener::app());
  EXPECT_EQ(decode(R"({"id":"s","client":"zed","hostApp":"Zed","opener":{"app":{},"url":{"_0":"x"}}})").opener,
            ConversationOpener::app());
  EXPECT_EQ(decode(R"({"id":"s","client":"zed","hostApp":"Zed","lastFocused":"2025-03-04T05:06:07Z"})").lastFocused,
            Date::parseISO8601("2025-03-04T05:06:07Z"));

  // A missing hostApp, an unknown client, a null id or a field of the wrong JSON type is refused,
  // not defaulted.
  for (std::string_view refused : {
           R"({"id":"s","client":"codex"})",
           R"({"id":"s","client":"ClaudeCode","hostApp":"T"})",
           R"({"id":null,"client":"codex","hostApp":"T"})",
           R"({"id":"s","client":"codex","hostApp":"T","processID":"12"})",
           R"({"id":"s","client":"codex","hostApp":"T","tabHint":5})",
           R"({"id":"s","client":"codex","hostApp":"T","hasMCP":"yes"})",
       }) {
    EXPECT_THROW(decode(refused), DecodingError) << refused;
  }
}

TEST(AgentSession, ProjectNameAndDestination) {
  const struct {
    std::optional<std::string> folder, folderName;
    std::string hostApp;
    std::optional<std::string> tabHint, project, detail;
  } cases[] = {
      {"/Users/a/app", std::nullopt, "Terminal", std::nullopt, "app", "app \u00B7 Terminal"},
      {"/Users/a/app/", "web", "iTerm", "2", "app", "app \u00B7 iTerm 2"},
      {"", "web", "Cursor", std::nullopt, "web", "web \u00B7 Cursor"},
      {std::nullopt, std::nullopt, "Terminal", std::nullopt, std::nullopt, "Terminal"},
      {std::nullopt, std::nullopt, "", std::nullopt, std::nullopt, std::nullopt},
      {"/", std::nullopt, "", std::nullopt, "/", "/"},
  };
  // The project is the folder's last component, or folderName when the folder is empty; the detail
  // joins project and host app with a middle dot, puts the tab hint after the app, and is absent
  // when both are empty.
  for (const auto& c : cases) {
    AgentSession s = session("id-1", c.folder);
    s.folderName = c.folderName;
    s.hostApp = c.hostApp;
    s.tabHint = c.tabHint;
    EXPECT_EQ(s.projectName(), c.project) << c.folder.value_or("(none)");
    Destination expected;
    expected.agent = "Codex";
    expected.detail = c.detail;
    expected.id = "id-1";
    EXPECT_EQ(s.destination(), expected) << c.folder.value_or("(none)");
  }
}

// Normalizing works on text alone: repeated and trailing slashes go, "~" expands against the home
// given (its trailing slash dropped), "." and ".." fold in absolute paths without climbing above
// the root, while "a/../b" and "~user" stay as they are.
TEST(SessionPaths, LexicalFolderForms) {
  const struct {
    std::string_view path, normalized;
  } cases[] = {
      {"/a/b//", "/a/b"},     {"/", "/"},       {"", ""},        {"~", "/Users/me"},
      {"~/x/./y/../z/", "/Users/me/x/z"},       {"/..", "/"},    {"//a///b", "/a/b"},
      {"a/../b/", "a/../b"},  {"~user/x", "~user/x"},            {"/a/b/../../..", "/"},
  };
  for (const auto& c : cases) EXPECT_EQ(SessionPaths::normalized(c.path, "/Users/me/"), c.normalized) << c.path;
  // Trailing slashes are ignored, and a path of only slashes gives "/".
  for (const auto& [path, last] : {std::pair<std::string_view, std::string_view>{"/Users/a/app/", "app"},
                                   {"/", "/"}, {"///", "/"}, {"", ""}, {"app", "app"}, {"a/b", "b"}}) {
    EXPECT_EQ(PathText::lastComponent(path), last) << path;
  }
}

}  // namespace
}  // namespace Kestrel::AgentSessionTests
