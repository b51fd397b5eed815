#include "KestrelCore/Agents/ProcessTable.hpp"

#include <gtest/gtest.h>

namespace Kestrel::ProcessTableTests {
namespace {

TEST(ProcessTable, ReadsRowsOfTheProcessListing) {
  const std::string_view listing =
      "  PID  PPID TTY      COMM\n"
      "  501     1 ttys003  /usr/local/bin/claude\n"
      "  502     1 ??       /usr/local/bin/claude\n"
      "\n"
      "503 501 -  /Applications/Visual Studio Code.app/Contents/MacOS/Electron \t\n"
      "504 1 ?\n"
      "x 1 ttys001 /bin/zsh\n"
      "505 +1 ttys001 /bin/zsh\n"
      "506 99999999999999999999 ttys001 /bin/zsh\n";
  const std::vector<ProcessRow> expected = {
      ProcessRow::make(501, 1, "ttys003", "claude", "/usr/local/bin/claude"),
      ProcessRow::make(502, 1, std::nullopt, "claude", "/usr/local/bin/claude"),
      ProcessRow::make(503, 501, std::nullopt, "Electron", "/Applications/Visual Studio Code.app/Contents/MacOS/Electron"),
      ProcessRow::make(505, 1, "ttys001", "zsh", "/bin/zsh"),
  };
  EXPECT_EQ(ProcessTable::parse(listing), expected);
  EXPECT_EQ(ProcessRow::make(1, 0, std::nullopt, "launchd").path, "launchd");
}

TEST(ProcessTable, ReadsArgumentLines) {
  const auto args = ProcessTable::parseArgs(
      "501 claude  -p   what is this\n"
      "502\n"
      "abc node x\n"
      "  503 node /opt/cli.js\n"
      "501 claude --resume\n");
  const std::map<std::int64_t, std::string> expected = {{501, "claude --resume"}, {503, "node /opt/cli.js"}};
  EXPECT_EQ(args, expected);
  EXPECT_EQ(ProcessTable::parseArgs("7 a  b  ").at(7), "a  b  ");
}

}  // namespace
}  // namespace Kestrel::ProcessTableTests
