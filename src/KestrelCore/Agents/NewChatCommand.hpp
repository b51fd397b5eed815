#pragma once
// The texts that start a new agent conversation on a saved prompt: the shell
// line that changes into the project folder and runs the agent with the
// prompt file's whole text as one argument, and the AppleScript programs that
// run that line in a new Terminal or iTerm window. The host runs them; the
// library only writes them, so every piece of outside text in them is
// quoted for the language it lands in.

#include <string>
#include <string_view>
#include <vector>

namespace Kestrel::NewChatCommand {

// One single-quoted shell word: "it's" gives 'it'\''s', "" gives ''.
std::string shellQuote(std::string_view text);

// "cd <folder> && <command> "$(cat <file>)"". The command is a list of
// words (a program name or absolute path, then its options): a word of only
// ASCII letters, digits and "_./:@+,-" is written as it stands, any other
// quoted, so no word can bring shell syntax of its own. Throws
// std::invalid_argument for an empty command, which would run the prompt's
// text as a program.
std::string shell(std::string_view projectRoot, std::string_view ticketFile, const std::vector<std::string>& command);

// An AppleScript string literal: backslashes doubled first, then double
// quotes escaped.
std::string appleScriptString(std::string_view text);

// Programs that open a new window of the application, named as such, and
// run `commandLine` in it.
std::string terminalScript(std::string_view commandLine);
std::string iTermScript(std::string_view commandLine);

}  // namespace Kestrel::NewChatCommand
