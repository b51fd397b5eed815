/*
 * Checks how a new-chat launch line is built and delivered. Words are single-quoted for the shell,
 * and the line changes into the project folder and passes the prompt file's contents as one
 * argument through command substitution. That line is then wrapped in an AppleScript string for
 * Terminal or iTerm. The tests run from the quoting helpers, through shell() and the two script
 * builders, to a real run under /bin/sh, which shows the folder and the prompt come through with
 * no expansion.
 */
#include "KestrelCore/Agents/NewChatCommand.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

#include "KestrelCore/Process/ProcessRunner.hpp"
#include "TestSupport/AppleScriptLiteral.hpp"
#include "TestSupport/SampleTicket.hpp"

namespace Kestrel::NewChatCommandTests {
namespace {

using Words = std::vector<std::string>;

TEST(NewChatCommand, QuotesShellWordsAndAppleScriptStrings) {
  EXPECT_EQ(NewChatCommand::shellQuote(""), "''");
  // A single quote cannot sit inside single quotes, so it closes the quoted run, adds an escaped
  // quote and reopens: it's becomes 'it'\''s'.
  EXPECT_EQ(NewChatCommand::shellQuote("it's"), "'it'\\''s'");
  EXPECT_EQ(NewChatCommand::shellQuote("a b $x"), "'a b $x'");
  EXPECT_EQ(NewChatCommand::appleScriptString(""), "\"\"");
  // Backslashes first: a quote's own escape is not doubled again.
  EXPECT_EQ(NewChatCommand::appleScriptString("\\\""), "\"\\\\\\\"\"");
  // A line feed goes into the AppleScript literal as it is.
  EXPECT_EQ(NewChatCommand::appleScriptString("a\nb"), "\"a\nb\"");
}

TEST(NewChatCommand, BuildsTheShellLineWithTheCommandAsQuotedWords) {
  EXPECT_EQ(NewChatCommand::shell("/Users/a/My App", "/tmp/t 1.md", {"claude"}),
            "cd '/Users/a/My App' && claude \"$(cat '/tmp/t 1.md')\"");
  // Words made only of letters, digits and / - _ . : @ + , stay bare. An = ~ % sign, any shell
  // metacharacter, non-ASCII bytes or the empty word force single quotes.
  const std::vector<std::pair<Words, std::string>> commands = {
      {{"/usr/local/bin/codex", "--full-auto", "-c", "a_b.c:d@e+f,g"}, "/usr/local/bin/codex --full-auto -c a_b.c:d@e+f,g"},
      {{"claude", "--model=opus"}, "claude '--model=opus'"},
      {{"~/bin/gemini", "50%"}, "'~/bin/gemini' '50%'"},
      {{"claude; rm -rf ~", "$(id)", "`id`", "a|b", ""}, "'claude; rm -rf ~' '$(id)' '`id`' 'a|b' ''"},
      {{"it's"}, "'it'\\''s'"},
      {{"caf\xC3\xA9"}, "'caf\xC3\xA9'"},
  };
  for (const auto& [command, written] : commands) {
    EXPECT_EQ(NewChatCommand::shell("/p", "/f", command), "cd '/p' && " + written + " \"$(cat '/f')\"");
  }
  // An empty command has no program to run and throws std::invalid_argument.
  EXPECT_THROW(NewChatCommand::shell("/p", "/f", {}), std::invalid_argument);
}

TEST(NewChatCommand, WritesTheWindowScripts) {
  const std::string line = "say \"hi\" \\ there";
  // Terminal takes the line in one do script. In the literal each backslash and each double quote
  // gains a backslash.
  EXPECT_EQ(NewChatCommand::terminalScript(line),
            "tell application \"Terminal\"\n"
            "  activate\n"
            "  do script \"say \\\"hi\\\" \\\\ there\"\n"
            "end tell");
  // iTerm first gets a window made with the default profile, and the line is then written as text
  // into that window's current session.
  EXPECT_EQ(NewChatCommand::iTermScript(line),
            "tell application \"iTerm\"\n"
            "  activate\n"
            "  set w to (create window with default profile)\n"
            "  tell current session of w to write text \"say \\\"hi\\\" \\\\ there\"\n"
            "end tell");
}

TEST(NewChatCommand, ScriptsCarryTheShellLineUnchanged) {
  // The folder, file and command words mix double quotes, backslashes, $, a single quote and a
  // literal backslash-n, so both quoting layers must hold at once.
  const std::string line =
      NewChatCommand::shell("/Users/a/\"quoted\" \\ it's $HOME\\n", "/tmp/ticket \"1\".md", {"claude", "--x=\\\""});
  for (const std::string& script : {NewChatCommand::terminalScript(line), NewChatCommand::iTermScript(line)}) {
    const auto literals = TestSupport::appleScriptLiterals(script);
    ASSERT_FALSE(literals.empty());
    // The last literal in each script holds the shell line, and reading it back must give that
    // line exactly.
    EXPECT_EQ(literals.back(), line) << script;
  }
}

TEST(NewChatCommand, ShellLineRunsTheCommandInTheFolderWithThePromptAsOneArgument) {
  TestSupport::TemporaryFolder folder("new-chat");
  // The folder name packs both kinds of quote, $HOME, backticks, a backslash and %, so the cd word
  // must stay literal.
  const std::filesystem::path project = folder.path() / "my \"app\" it's $HOME `x` \\ 100%";
  std::filesystem::create_directories(project);
  // No final line feed: $(...) would strip it.
  const std::string prompt = "Fix $(touch pwned) and `touch pwned2`; it's \"quoted\" \\ *\n  $HOME";
  const std::filesystem::path file = folder.path() / "prompt 'x'.md";
  std::ofstream(file, std::ios::binary) << prompt;

  // A program that prints its working folder and each argument in brackets.
  const Words command = {"/bin/sh", "-c", "pwd -P; printf '<%s>' \"$@\"", "sh"};
  const std::string line = NewChatCommand::shell(project.string(), file.string(), command);
  const CommandResult result = ProcessRunner().run("/bin/sh", {"-c", line}, std::nullopt, CommandRunning::Seconds(20));
  ASSERT_EQ(result.code, 0) << result.output;
  // canonical() matches pwd -P, which resolves any symlinks in the temporary path.
  EXPECT_EQ(result.output, std::filesystem::canonical(project).string() + "\n<" + prompt + ">");
  // The prompt's $(...) and backticks must stay text; either file existing would mean they ran.
  EXPECT_FALSE(std::filesystem::exists(project / "pwned"));
  EXPECT_FALSE(std::filesystem::exists(project / "pwned2"));
}

}  // namespace
}  // namespace Kestrel::NewChatCommandTests
