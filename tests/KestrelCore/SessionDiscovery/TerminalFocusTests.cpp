/*
 * Tests TerminalFocus. It covers the set of terminal host names, building tty device paths, the
 * hints drawn from a session, choosing the tab title that best fits those hints, and the
 * AppleScript texts that focus a tab in Terminal, iTerm or Ghostty. The script tests insert a
 * device name and a folder that hold quotes and backslashes, and check that each one comes back as
 * a correctly escaped AppleScript string literal.
 */
#include "KestrelCore/SessionDiscovery/TerminalFocus.hpp"

#include <gtest/gtest.h>

#include "TestSupport/AppleScriptLiteral.hpp"

namespace Kestrel::TerminalFocusTests {
namespace {

using Titles = std::vector<std::string>;

TEST(TerminalFocus, NamesTerminalsAndDevicePaths) {
  const std::set<std::string, std::less<>> expected = {"Terminal", "iTerm", "Ghostty", "Warp",
                                                       "WezTerm",  "kitty", "Alacritty"};
  EXPECT_EQ(TerminalFocus::terminalHostNames(), expected);
  // Both calls return the same address, so the set is one shared object and not rebuilt per call.
  EXPECT_EQ(&TerminalFocus::terminalHostNames(), &TerminalFocus::terminalHostNames());
  // "/dev/" is added only when the name lacks it, so an empty name gives just "/dev/".
  EXPECT_EQ(TerminalFocus::ttyPath("ttys004"), "/dev/ttys004");
  EXPECT_EQ(TerminalFocus::ttyPath("/dev/ttys004"), "/dev/ttys004");
  EXPECT_EQ(TerminalFocus::ttyPath(""), "/dev/");
}

TEST(TerminalFocus, HintsComeFromTheSessionAndItsAgent) {
  AgentSession session;
  session.client = AgentClient::claudeCode;
  session.workingDirectory = "/Users/a/Shop App/";
  session.conversationTitle = "Fix login";
  // The folder hint is the last component of the directory, with the trailing slash dropped and
  // the inner space kept. The agent word is the client's name in lower case.
  EXPECT_EQ(TerminalFocus::hints(session), (TerminalFocus::Hints{"Fix login", "Shop App", "claude"}));
  session.client = AgentClient::cursor;
  session.workingDirectory.reset();
  session.conversationTitle.reset();
  // Without a directory or title, only the agent word is left.
  EXPECT_EQ(TerminalFocus::hints(session), (TerminalFocus::Hints{std::nullopt, std::nullopt, "cursor"}));
  session.client = AgentClient::lmStudio;
  EXPECT_EQ(TerminalFocus::hints(session).agentWord, "lm studio");
}

TEST(TerminalFocus, PicksTheTitleOfTheConversation) {
  using Match = TerminalFocus::TabMatch;
  // The hints are, in order, the conversation title, the folder and the agent word.
  const TerminalFocus::Hints full{"Fix Login", "shop", "claude"};
  struct Case {
    const char* what;
    Titles titles;
    TerminalFocus::Hints hints;
    std::optional<Match> expected;
  };
  // Matching ignores case and compares Unicode characters after normalization. A title hint needs
  // more than 3 characters and a folder needs at least 3. The second field of Match is true when
  // the title, or the folder with the agent word, is found; it is false for the folder alone. The
  // agent word alone picks nothing. When two tabs tie on the title, no tab is picked.
  const std::vector<Case> cases = {
      {"folder and agent word", {"zsh", "claude — Shop"}, {std::nullopt, "shop", "claude"}, Match{1, true}},
      {"two conversation titles", {"fix login 1", "FIX LOGIN 2"}, full, std::nullopt},
      {"folder alone", {"zsh", "~/shop"}, full, Match{1, false}},
      {"agent word alone", {"claude"}, full, std::nullopt},
      {"title and folder beat title", {"fix login", "fix login · shop"}, full, Match{1, true}},
      {"best first, not first listed", {"shop", "fix login"}, full, Match{1, true}},
      {"no titles", {}, full, std::nullopt},
      {"a 3-character title is ignored", {"abc", "x"}, {"ABC", std::nullopt, ""}, std::nullopt},
      {"a 2-character folder is ignored", {"ab claude"}, {std::nullopt, "ab", "claude"}, std::nullopt},
      {"a 3-character folder counts", {"abc"}, {std::nullopt, "ABC", ""}, Match{0, false}},
      // Seven bytes and five code points, but three characters.
      {"characters, not bytes", {"e\u0301te\u0301"}, {"E\u0301TE\u0301", std::nullopt, ""}, std::nullopt},
      {"four accented characters", {"tab \u00E9t\u00E9s"}, {"\u00C9T\u00C9S", std::nullopt, ""}, Match{0, true}},
      {"a decomposed folder name", {"~/cafe\u0301"}, {std::nullopt, "caf\u00E9", ""}, Match{0, false}},
      {"an empty agent word never matches", {"", "x"}, {std::nullopt, std::nullopt, ""}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // pickTabMatch gives the index and its strength; pickTab must give the same choice as a bare
    // index.
    EXPECT_EQ(TerminalFocus::pickTabMatch(c.titles, c.hints), c.expected);
    EXPECT_EQ(TerminalFocus::pickTab(c.titles, c.hints),
              c.expected ? std::optional<std::size_t>(c.expected->index) : std::nullopt);
  }
}

// A device name and a folder with a double quote and a backslash in them.
constexpr std::string_view tty = "tty\"s\\4";
// Like tty, this holds a double quote and a backslash, so the scripts must escape both.
constexpr std::string_view folder = "/Users/a/\"my\" \\app";

TEST(TerminalFocus, WritesTheTerminalScript) {
  // The script compares each tab's tty with the full device path, written as an escaped literal.
  // It returns "ok" after focusing, or "none" when no tab matches.
  EXPECT_EQ(TerminalFocus::terminalScript(tty), R"(tell application id "com.apple.Terminal"
  repeat with w in windows
    repeat with t in tabs of w
      try
        if tty of t is "/dev/tty\"s\\4" then
          set selected tab of w to t
          set index of w to 1
          activate
          return "ok"
        end if
      end try
    end repeat
  end repeat
end tell
return "none")");
}

TEST(TerminalFocus, WritesTheITermScript) {
  EXPECT_EQ(TerminalFocus::iTermScript(tty), R"(tell application id "com.googlecode.iterm2"
  repeat with w in windows
    repeat with t in tabs of w
      repeat with s in sessions of t
        try
          if tty of s is "/dev/tty\"s\\4" then
            select w
            select t
            select s
            activate
            return "ok"
          end if
        end try
      end repeat
    end repeat
  end repeat
end tell
return "none")");
}

TEST(TerminalFocus, WritesTheGhosttyScript) {
  // The Ghostty script gathers terminals whose working directory ends with the folder, and focuses
  // the first whose name contains the hint. With no hint match, a single gathered terminal is
  // focused, zero gives "none" and several give "ambiguous".
  EXPECT_EQ(TerminalFocus::ghosttyScript(folder, "say \"hi\\\""), R"(tell application id "com.mitchellh.ghostty"
  set hint to "say \"hi\\\""
  set matches to {}
  repeat with t in terminals
    try
      if (working directory of t) ends with "/Users/a/\"my\" \\app" then
        set end of matches to t
        if hint is not "" and (name of t) contains hint then
          focus t
          return "ok"
        end if
      end if
    end try
  end repeat
  if (count of matches) is 1 then
    focus (item 1 of matches)
    return "ok"
  end if
  if (count of matches) is 0 then return "none"
end tell
return "ambiguous")");
  const std::string noHint = TerminalFocus::ghosttyScript("/a", std::nullopt);
  // A missing hint is written as the empty string, which the script's `hint is not ""` check then
  // skips.
  EXPECT_NE(noHint.find("\n  set hint to \"\"\n"), std::string::npos);
}

TEST(TerminalFocus, ScriptsReadBackEveryInsertedText) {
  using Literals = std::vector<std::optional<std::string>>;
  // The hint's characters are a backslash, a quote, a backslash, n and a quote, so every escape
  // must round-trip.
  const std::string hint = "\\\"\\n\"";
  const auto literals = [](const std::string& script) { return TestSupport::appleScriptLiterals(script); };
  const std::string device = "/dev/" + std::string(tty);
  // Each string literal in the script is read back unescaped and in order, so an inserted text
  // that broke out of its quotes would change this list.
  EXPECT_EQ(literals(TerminalFocus::terminalScript(tty)), (Literals{"com.apple.Terminal", device, "ok", "none"}));
  EXPECT_EQ(literals(TerminalFocus::iTermScript(tty)), (Literals{"com.googlecode.iterm2", device, "ok", "none"}));
  EXPECT_EQ(literals(TerminalFocus::ghosttyScript(folder, hint)),
            (Literals{"com.mitchellh.ghostty", hint, std::string(folder), "", "ok", "ok", "none", "ambiguous"}));
}

}  // namespace
}  // namespace Kestrel::TerminalFocusTests
