#include "KestrelCore/Agents/KernelProcessTable.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <chrono>
#include <thread>

#include "KestrelCore/Agents/ProcessTable.hpp"
#include "TestSupport/ChildProcess.hpp"
#include "TestSupport/FakeProcTree.hpp"
#include "TestSupport/SampleTicket.hpp"

namespace Kestrel::KernelProcessTableTests {
namespace {

using Arguments = std::vector<std::string>;

// An argument area: the count in native order, then the bytes.
std::string area(std::int32_t count, std::string_view bytes) {
  std::string out(sizeof count, '\0');
  std::memcpy(out.data(), &count, sizeof count);
  out.append(bytes);
  return out;
}

// The kernel process table and the process rows read one argument area
// with one scan and refuse different things: the rows want a first argument
// to show, so a short area or one without arguments gives them none, and they
// take any count the data holds.
TEST(KernelProcessTable, ReadsArgumentAreas) {
  using namespace std::string_view_literals;
  struct Case {
    const char* name;
    std::string bytes;
    std::optional<Arguments> expected;
    std::optional<Arguments> forRows;
  };
  const std::vector<Case> cases = {
      {"arguments then environment", area(2, "/bin/zsh\0\0\0\0zsh\0-l\0HOME=/Users/a\0TERM=xterm\0"sv),
       Arguments{"zsh", "-l"}, Arguments{"zsh", "-l"}},
      {"fewer strings than the count", area(3, "/bin/zsh\0zsh\0-l\0"sv), Arguments{"zsh", "-l"},
       Arguments{"zsh", "-l"}},
      {"count 0", area(0, "/bin/zsh\0zsh\0"sv), Arguments{}, std::nullopt},
      {"count 4095", area(4095, "/bin/zsh\0zsh\0"sv), Arguments{"zsh"}, Arguments{"zsh"}},
      {"count 4096", area(4096, "/bin/zsh\0zsh\0"sv), std::nullopt, Arguments{"zsh"}},
      {"count -1", area(-1, "/bin/zsh\0zsh\0"sv), std::nullopt, std::nullopt},
      {"exactly 4 bytes", area(1, ""), std::nullopt, std::nullopt},
      {"nothing at all", "", std::nullopt, std::nullopt},
      {"exactly 8 bytes", area(1, "/a\0b"sv), Arguments{"b"}, std::nullopt},
      {"9 bytes", area(1, "/a\0bc"sv), Arguments{"bc"}, Arguments{"bc"}},
      {"ends inside the path", area(1, "/bin/zs"), Arguments{}, std::nullopt},
      {"a path with no argument after it", area(1, "/bin/zsh\0\0"sv), Arguments{}, std::nullopt},
      {"last argument without its NUL", area(2, "/bin/sh\0sh\0-c echo"sv), Arguments{"sh", "-c echo"},
       Arguments{"sh", "-c echo"}},
      {"two NULs make an empty argument that counts", area(3, "/x\0x\0\0y\0z\0"sv), Arguments{"x", "", "y"},
       Arguments{"x", "", "y"}},
      {"bad UTF-8", area(1, "/x\0a\xFF" "b\0"sv), Arguments{"a\xEF\xBF\xBD" "b"}, Arguments{"a\xEF\xBF\xBD" "b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(KernelProcessTable::parseArgumentArea(c.bytes), c.expected);
    EXPECT_EQ(ProcessTable::parseArgumentArea(c.bytes), c.forRows);
  }
}

TEST(KernelProcessTable, ReadsATreeLaidOutLikeProc) {
  using namespace std::string_view_literals;
  TestSupport::TemporaryFolder folder("proc");
  const TestSupport::FakeProcTree proc(folder.path());
  proc.add("100", "100 (node) S 1 100 100 0 -1 4194560 0\n", "node\0/srv/app.js\0"sv);
  proc.add("9", "9 (a) Z (b)) R 1 9 9 34817 9 0\n", "a\0\0b\0"sv);  // a name with spaces and parentheses
  proc.add("10", "10 (kthreadd) S 0 0 0 0 -1 0\n", ""sv);
  proc.add("11", "11 (gone) Z 1 11 11 0 -1 0\n", ""sv);
  proc.add("12", "12 (dead) X 1 12 12 0 -1 0\n", ""sv);
  proc.add("13", "13 (private) S 1 13 13 0 -1 0\n", std::nullopt);  // its cmdline cannot be read
  proc.add("14", "garbage", ""sv);
  proc.add("15", "16 (other) S 1 16 16 0 -1 0\n", ""sv);  // not the folder's own process
  proc.add("0", "0 (idle) S 0 0 0 0 -1 0\n", "idle\0"sv);
  proc.add("017", "17 (x) S 1 17 17 0 -1 0\n", "x\0"sv);
  proc.add("self", "1 (init) S 0 1 1 0 -1 0\n", "init\0"sv);
  std::filesystem::create_directories(folder.path() / "sys");

  const std::vector<ProcessArgs> expected = {
      {9, {"a", "", "b"}},
      {10, {}},
      {100, {"node", "/srv/app.js"}},
  };
  EXPECT_EQ(KernelProcessTable::snapshot(folder.path()), expected);
  EXPECT_EQ(KernelProcessTable::arguments(100, folder.path()), (Arguments{"node", "/srv/app.js"}));
  // One process reads as the snapshot has it: a zombie's arguments, or
  // those of a process whose state cannot be read, are none.
  const std::vector<std::pair<std::int32_t, std::optional<Arguments>>> single = {
      {10, Arguments{}}, {11, std::nullopt}, {12, std::nullopt}, {13, std::nullopt},
      {14, std::nullopt}, {15, std::nullopt}, {404, std::nullopt},
  };
  for (const auto& [pid, expected] : single) {
    EXPECT_EQ(KernelProcessTable::arguments(pid, folder.path()), expected) << pid;
  }
  EXPECT_EQ(KernelProcessTable::snapshot(folder.path() / "missing"), std::nullopt);
  EXPECT_EQ(KernelProcessTable::arguments(100, folder.path() / "missing"), std::nullopt);
}

using TestSupport::ChildProcess;

std::optional<ProcessArgs> find(const std::vector<ProcessArgs>& processes, pid_t pid) {
  const auto found = std::find_if(processes.begin(), processes.end(), [&](const ProcessArgs& p) { return p.pid == pid; });
  return found == processes.end() ? std::nullopt : std::optional<ProcessArgs>(*found);
}

TEST(KernelProcessTable, SnapshotHoldsLiveChildrenWithTheirArgumentsAndNoZombies) {
  // The shell waits for sleep because a command follows it, so its own
  // arguments stay as given.
  const Arguments arguments = {"/bin/sh", "-c", "sleep 30; exit 0", "", "caf\xC3\xA9 \xFF"};
  const ChildProcess running(arguments);
  ASSERT_GT(running.pid(), 0);
  const ChildProcess exited({"/bin/true"});
  ASSERT_GT(exited.pid(), 0);
  ASSERT_TRUE(exited.awaitExitUnreaped());  // a zombie now

  const std::optional<std::vector<ProcessArgs>> snapshot = KernelProcessTable::snapshot();
  ASSERT_TRUE(snapshot);
  const Arguments expected = {"/bin/sh", "-c", "sleep 30; exit 0", "", "caf\xC3\xA9 \xEF\xBF\xBD"};
  EXPECT_EQ(find(*snapshot, running.pid()), (ProcessArgs{running.pid(), expected}));
  EXPECT_EQ(find(*snapshot, exited.pid()), std::nullopt);
  EXPECT_EQ(KernelProcessTable::arguments(exited.pid()), std::nullopt);
  EXPECT_TRUE(find(*snapshot, ::getpid()));
  EXPECT_TRUE(std::is_sorted(snapshot->begin(), snapshot->end(),
                             [](const ProcessArgs& a, const ProcessArgs& b) { return a.pid < b.pid; }));
  EXPECT_EQ(KernelProcessTable::arguments(running.pid()), expected);
}

}  // namespace
}  // namespace Kestrel::KernelProcessTableTests
