/*
 * Builds the shell line that enters a project folder and runs an agent on a prompt file, and the
 * AppleScript programs that run that line in a new Terminal or iTerm window. The quoting nests:
 * shell first quotes each outside piece, then appleScriptString escapes the finished line as a
 * whole, so what the terminal receives is exactly the shell line.
 */
#include "KestrelCore/Agents/NewChatCommand.hpp"

#include <stdexcept>

#include "KestrelProtocol/Support/ShellText.hpp"

namespace Kestrel::NewChatCommand {

std::string shellQuote(std::string_view text) { return ShellText::singleQuoted(text); }

std::string shell(std::string_view projectRoot, std::string_view ticketFile, const std::vector<std::string>& command) {
  if (command.empty()) throw std::invalid_argument("a new chat needs the agent's command");
  // Fewer bare characters than a display line allows: "=", "%", "^" and "~"
  // mean something to some shells in some places, so they are quoted.
  return "cd " + shellQuote(projectRoot) + " && " + ShellText::joinedWords(command, "_./:@+,-") + " \"$(cat " +
         shellQuote(ticketFile) + ")\"";
}

std::string appleScriptString(std::string_view text) {
  std::string literal = "\"";
  for (const char c : text) {
    if (c == '\\') {
      literal += "\\\\";
    } else if (c == '"') {
      literal += "\\\"";
    } else {
      literal += c;
    }
  }
  literal += '"';
  return literal;
}

std::string terminalScript(std::string_view commandLine) {
  return "tell application \"Terminal\"\n"
         "  activate\n"
         "  do script " +
         appleScriptString(commandLine) +
         "\n"
         "end tell";
}

std::string iTermScript(std::string_view commandLine) {
  return "tell application \"iTerm\"\n"
         "  activate\n"
         "  set w to (create window with default profile)\n"
         "  tell current session of w to write text " +
         appleScriptString(commandLine) +
         "\n"
         "end tell";
}

}  // namespace Kestrel::NewChatCommand
