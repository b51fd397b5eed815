/*
 * Checks SessionResolver's ranking of agent sessions and its parsing of raw process-list and
 * open-file text. The ranking test gives each session one folder, title, focus time, server flag
 * or pin that earns the score noted beside it. It then expects one fixed order for both the given
 * and the reversed input, so equal scores must fall back to id order. The parsing tests mix good
 * rows with malformed ones and expect only the good rows back.
 */
#include "KestrelCore/Agents/SessionResolver.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "TestSupport/SampleSession.hpp"

namespace Kestrel::SessionResolverTests {
namespace {

// A fixed clock, so the focus-time scores do not depend on when the test runs.
const Date now = Date::fromSecondsSince1970(1'700'000'000);

// Converts minutes to microseconds around the fixed clock: -5 minutes is 300,000,000 µs before
// now.
Date minutesFromNow(double minutes) {
  return Date::fromMicroseconds(now.microsecondsSince1970 + static_cast<std::int64_t>(minutes * 60e6));
}

// Every sample uses the same client, so only the id, the folder and the fields set below differ
// between sessions.
AgentSession session(std::string id, std::optional<std::string> folder = std::nullopt) {
  return TestSupport::sampleSession(std::move(id), AgentClient::claudeCode, std::move(folder));
}

std::vector<std::string> ids(const std::vector<AgentSession>& sessions) {
  std::vector<std::string> result;
  for (const AgentSession& s : sessions) result.push_back(s.id);
  return result;
}

TEST(SessionResolver, RanksByScoreThenId) {
  std::vector<AgentSession> sessions = {
      session("e", "/p/application"),  // 0
      session("d", "/q/app"),          // 10: same last component
      session("c", "/p"),              // 25: contains the project
      session("k", "/p/app/../app/./"),  // 40 once normalised
      session("b", "/p/app/src/"),     // 25: inside the project
      session("a", "/p/app"),          // 40
      session("tilde", "~/app"),       // 40 with the home folder /p
      session("f"),                    // 8: the title names the project
      session("g"),                    // 15: focused five minutes ago
      session("h"),                    // 2: reaches the MCP server
      session("i"),                    // 0: focused half an hour ago
      session("j"),                    // 30: focus time ten minutes ahead
      session("pinned", "/elsewhere"),  // 100
  };
  // Indices 7 to 11 are "f" to "j" in the list above, so reordering that list silently moves these
  // fields onto other sessions.
  sessions[7].windowTitle = "MyApp \u2014 APP.swift";
  sessions[8].lastFocused = minutesFromNow(-5);
  sessions[9].hasMCP = true;
  sessions[10].lastFocused = minutesFromNow(-30);
  sessions[11].lastFocused = minutesFromNow(10);
  // "pinned" at 100 comes first. "a", "k" and "tilde" tie at 40 and fall in id order. "j" (30) is
  // ahead of "b" and "c" (25), which also tie and fall in id order.
  const std::vector<std::string> expected = {"pinned", "a", "k", "tilde", "j", "b", "c", "g", "d", "f", "h", "e", "i"};
  EXPECT_EQ(ids(SessionResolver::rank(sessions, "/p/app/", "pinned", now, "/p")), expected);
  // The same expected order after reversing shows the result does not depend on where a session
  // sits in the input.
  std::reverse(sessions.begin(), sessions.end());
  EXPECT_EQ(ids(SessionResolver::rank(sessions, "/p/app/", "pinned", now, "/p")), expected);

  // Without a root only focus, pinning and the server count.
  EXPECT_EQ(ids(SessionResolver::rank({session("b", "/p/app"), session("a", "/q")}, std::nullopt, std::nullopt, now, "/")),
            (std::vector<std::string>{"a", "b"}));
}

// The header row is skipped. "13 1" has no command and is dropped, as is the row whose pid "x" is
// not a number. Each command keeps only its last path component, spaces included, and a trailing
// slash is removed, so "-zsh/" becomes "-zsh".
TEST(SessionResolver, ReadsProcessListAndWorkingFolders) {
  EXPECT_EQ(SessionResolver::parsePS("  PID  PPID COMMAND\n"
                                     "12 1 /usr/local/bin/claude\n"
                                     "13 1\n"
                                     "  14   1   /Applications/Visual Studio Code.app/Contents/MacOS/Code Helper\n"
                                     "15 14 -zsh/\n"
                                     "x 1 /bin/sh\n"),
            (std::vector<SessionResolver::ProcessEntry>{{12, 1, "claude"}, {14, 1, "Code Helper"}, {15, 14, "-zsh"}}));

  // "p" lines set the current pid and "n" lines give its folder. A name before any pid, after the
  // non-numeric "pabc", or after a bare "p" is dropped. Pid 13 has two names and the later one,
  // "/y", is kept, while the "fcwd" line between pid 12 and its name is passed over.
  const std::map<std::int64_t, std::string> folders = {{12, "/Users/a"}, {13, "/y"}};
  EXPECT_EQ(SessionResolver::parseLsofCwd("n/before\np12\nfcwd\nn/Users/a\np13\nn/x\nn/y\npabc\nn/z\np\nn/w\n"), folders);
}

}  // namespace
}  // namespace Kestrel::SessionResolverTests
