/*
 * Covers how the process table is gathered: ps-style listings and argument lines are parsed, rows
 * are built from kernel records through lookups passed in, terminals are named from device
 * numbers, and a /proc-like tree is read, along with live snapshots of this machine. Each row
 * holds a pid, a parent pid, an optional terminal, a short name and a path. The tests pin how the
 * name and path fall back when arguments or the executable are not there. The fake tree and the
 * live children show which processes drop out, such as a vanished stat file, and which stay, such
 * as zombies and processes with no command line.
 */
#include "KestrelCore/Agents/ProcessTable.hpp"

#include <errno.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "TestSupport/ChildProcess.hpp"
#include "TestSupport/FakeProcTree.hpp"
#include "TestSupport/SampleTicket.hpp"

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
  // With no separate path given, make() uses the name as the path.
  EXPECT_EQ(ProcessRow::make(1, 0, std::nullopt, "launchd").path, "launchd");
}

TEST(ProcessTable, ReadsArgumentLines) {
  const auto args = ProcessTable::parseArgs(
      "501 claude  -p   what is this\n"
      "502\n"
      "abc node x\n"
      "  503 node /opt/cli.js\n"
      "501 claude --resume\n");
  // A pid with no command and a non-numeric pid are skipped, and leading spaces are ignored. A
  // repeated pid keeps the later line, so 501 ends as "claude --resume".
  const std::map<std::int64_t, std::string> expected = {{501, "claude --resume"}, {503, "node /opt/cli.js"}};
  EXPECT_EQ(args, expected);
  // Only the one space after the pid is consumed; the rest, inner and trailing spaces included, is
  // the command.
  EXPECT_EQ(ProcessTable::parseArgs("7 a  b  ").at(7), "a  b  ");
}

using Arguments = std::vector<std::string>;
using TestSupport::ChildProcess;

// Builds a kernel record with state 'S' and parent 1, so that only the pid, terminal device and
// short command vary.
ProcListing::Entry record(std::int32_t pid, std::int64_t terminal, std::string command) {
  return ProcListing::Entry{pid, 'S', 1, terminal, std::move(command)};
}

TEST(ProcessTable, RowsFallBackFromTheFirstArgumentToTheExecutableToTheShortName) {
  std::vector<std::int64_t> namedDevices;
  // The source supplies three lookups: arguments by pid, executable path by pid, and terminal name
  // by device. The last one records each device it is asked about.
  const ProcessTable::KernelSource source{
      [](std::int32_t pid) -> std::optional<Arguments> {
        if (pid == 10) return Arguments{"/usr/bin/node", "server.js"};
        if (pid == 11) return Arguments{"-zsh"};
        return std::nullopt;
      },
      [](std::int32_t pid) -> std::optional<std::string> {
        if (pid == 10 || pid == 12) return "/opt/bin/exe" + std::to_string(pid);
        return std::nullopt;
      },
      [&namedDevices](std::int64_t device) -> std::optional<std::string> {
        namedDevices.push_back(device);
        if (device == 34816) return "pts/0";
        return std::nullopt;
      },
  };
  const std::vector<ProcListing::Entry> records = {
      record(10, 34816, "node"),   record(11, 0, "zsh"),   record(12, -1, "python3"),
      record(13, 0xFFFFFFFF, "kworker/0:1"), record(0, 0, "idle"), record(-4, 0, "odd"),
      record(14, 1088, "getty"),
  };
  // The path comes from the first argument, else the executable, else the short command. The name
  // is the path's last component, so kworker/0:1 gives 0:1. Pids 0 and -4 give no row.
  const std::vector<ProcessRow> expected = {
      {10, 1, "pts/0", "node", "/usr/bin/node"},
      {11, 1, std::nullopt, "-zsh", "-zsh"},
      {12, 1, std::nullopt, "exe12", "/opt/bin/exe12"},
      {13, 1, std::nullopt, "0:1", "kworker/0:1"},
      {14, 1, std::nullopt, "getty", "getty"},
  };
  // Devices 0, -1 and 0xFFFFFFFF mean no terminal, so only 34816 and 1088 reach the lookup, and
  // 1088 gets no name.
  EXPECT_EQ(ProcessTable::rows(records, source), expected);
  // No terminal is never named.
  EXPECT_EQ(namedDevices, (std::vector<std::int64_t>{34816, 1088}));
}

TEST(ProcessTable, NamesTerminalsByDeviceNumber) {
  // The major sits in bits 8-15 and the low minor byte in bits 0-7, with higher minor bits from
  // bit 20 up. Majors 136-143 are pseudo terminals numbered (major-136)*256+minor, so 137/44 gives
  // pts/300 and 143/255 gives pts/2047. Major 4 with a minor below 64 gives ttyN.
  const std::vector<std::pair<std::int64_t, std::optional<std::string>>> cases = {
      {(136 << 8) | 0, "pts/0"},
      {(136 << 8) | 3, "pts/3"},
      {(137 << 8) | 44, "pts/300"},
      {(143 << 8) | 255, "pts/2047"},
      {(136 << 8) | (1 << 20), "pts/256"},  // a minor above 255 keeps its high bits above the major
      {(4 << 8) | 1, "tty1"},
      {(4 << 8) | 63, "tty63"},
      {(4 << 8) | 64, std::nullopt},  // a serial line
      {(144 << 8) | 1, std::nullopt},
      {(5 << 8) | 0, std::nullopt},  // /dev/tty itself
      {0, std::nullopt},
  };
  for (const auto& [device, name] : cases) EXPECT_EQ(ProcessTable::terminalName(device), name) << device;
}

TEST(ProcessTable, ReadsATreeLaidOutLikeProc) {
  using namespace std::string_view_literals;
  TestSupport::TemporaryFolder folder("proc-rows");
  const TestSupport::FakeProcTree proc(folder.path());
  // The name runs from the first ( to the last ), so a name holding ") (" still leaves the fields
  // after it readable. Terminal 34819 is 136*256+3, which gives pts/3.
  proc.add("7", "7 (a) (b) S 1 7 7 34819 7 0\n", "/bin/a\0-x\0"sv);  // a name holding ") ("
  proc.add("8", "8 (python3) S 7 8 8 0 -1 0\n", ""sv);
  // With an empty cmdline the exe link supplies the path.
  std::filesystem::create_symlink("/usr/lib/python3/bin/python3", folder.path() / "8" / "exe");
  proc.add("9", "9 (kthreadd) S 0 0 0 0 -1 0\n", ""sv);  // an empty cmdline, no exe link
  proc.add("10", "10 (gone) Z 7 10 10 0 -1 0\n", ""sv);
  // With no cmdline given, the row still comes from stat alone.
  proc.add("11", "11 (private) S 1 11 11 0 -1 0\n", std::nullopt);
  proc.add("12", "12 (x) S 1 12 12 0 -1 0\n", "x\0"sv);
  std::filesystem::remove(folder.path() / "12" / "stat");  // it ended while the table was read

  // Zombie 10 keeps its row, pid 12 has none because its stat file is gone, and a terminal field
  // of 0 gives no tty.
  const std::vector<ProcessRow> expected = {
      {7, 1, "pts/3", "a", "/bin/a"},
      {8, 7, std::nullopt, "python3", "/usr/lib/python3/bin/python3"},
      {9, 0, std::nullopt, "kthreadd", "kthreadd"},
      {10, 7, std::nullopt, "gone", "gone"},
      {11, 1, std::nullopt, "private", "private"},
  };
  EXPECT_EQ(ProcessTable::snapshot(folder.path()), expected);
  // arguments() splits cmdline at NUL bytes, and an empty cmdline gives nullopt, not an empty
  // list.
  EXPECT_EQ(ProcessTable::arguments(7, folder.path()), (Arguments{"/bin/a", "-x"}));
  EXPECT_EQ(ProcessTable::arguments(9, folder.path()), std::nullopt);
  // Arguments are joined with single spaces. Pids with an empty, absent or unknown cmdline are
  // left out, while 12 is still read although its stat file is gone.
  EXPECT_EQ(ProcessTable::commandLines({12, 7, 9, 11, 404}, folder.path()),
            (std::map<std::int32_t, std::string>{{7, "/bin/a -x"}, {12, "x"}}));
  // A missing root gives nullopt for a snapshot rather than an empty table, and an empty map for
  // command lines.
  EXPECT_EQ(ProcessTable::snapshot(folder.path() / "missing"), std::nullopt);
  EXPECT_TRUE(ProcessTable::commandLines({7}, folder.path() / "missing").empty());
}

std::optional<ProcessRow> rowOf(const std::vector<ProcessRow>& rows, std::int64_t pid) {
  const auto found = std::find_if(rows.begin(), rows.end(), [&](const ProcessRow& row) { return row.pid == pid; });
  return found == rows.end() ? std::nullopt : std::optional<ProcessRow>(*found);
}

TEST(ProcessTable, SnapshotOfThisMachine) {
  // The extra argument becomes $0 and shows that joined command lines keep a double space.
  const ChildProcess sleeper({"/bin/sh", "-c", "sleep 30; exit 0", "two  spaces"});
  ASSERT_GT(sleeper.pid(), 0);
  const ChildProcess exited({"/bin/true"});
  ASSERT_GT(exited.pid(), 0);
  // The child exits but is not reaped, so it stays in the table as a zombie.
  ASSERT_TRUE(exited.awaitExitUnreaped());

  const std::optional<std::vector<ProcessRow>> rows = ProcessTable::snapshot();
  ASSERT_TRUE(rows);
  const std::optional<ProcessRow> self = rowOf(*rows, ::getpid());
  ASSERT_TRUE(self);
  // The path comes from this process's first argument, which is what program_invocation_name
  // holds.
  EXPECT_EQ(self->path, program_invocation_name);
  EXPECT_EQ(self->ppid, ::getppid());
  // The sleeping shell has this process as parent, shares its terminal, and shows name sh with
  // path /bin/sh.
  EXPECT_EQ(rowOf(*rows, sleeper.pid()), (ProcessRow{sleeper.pid(), ::getpid(), self->tty, "sh", "/bin/sh"}));
  const std::optional<ProcessRow> zombie = rowOf(*rows, exited.pid());
  ASSERT_TRUE(zombie);
  EXPECT_EQ(zombie->ppid, ::getpid());
  // Only the zombie is expected to be missing from commandLines, because it has no command line
  // left.
  EXPECT_EQ(zombie->name, "true");  // no arguments or executable left: the short name

  EXPECT_EQ(ProcessTable::commandLines({sleeper.pid(), exited.pid()}),
            (std::map<std::int32_t, std::string>{{sleeper.pid(), "/bin/sh -c sleep 30; exit 0 two  spaces"}}));
}

TEST(ProcessTable, ChildOnAPseudoTerminalOfItsOwn) {
  // A fresh pseudo terminal pair is opened, and the child is started on its follower side.
  const int leader = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(leader, 0) << errno;
  ASSERT_EQ(::grantpt(leader), 0);
  ASSERT_EQ(::unlockpt(leader), 0);
  const std::string follower = ::ptsname(leader);
  {
    const ChildProcess child({"/bin/sh", "-c", "sleep 30; exit 0"}, follower);
    ASSERT_GT(child.pid(), 0);
    // The child takes its terminal once it runs.
    std::optional<ProcessRow> row;
    // Polls up to 200 times at 10 ms, about two seconds, until the child's row shows a terminal.
    for (int attempt = 0; attempt < 200; ++attempt) {
      const auto rows = ProcessTable::snapshot();
      ASSERT_TRUE(rows);
      row = rowOf(*rows, child.pid());
      if (row && row->tty) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(row);
    // The row names the terminal without its /dev/ prefix.
    EXPECT_EQ(row->tty, follower.substr(std::string_view("/dev/").size()));
  }
  ::close(leader);
}

}  // namespace
}  // namespace Kestrel::ProcessTableTests
