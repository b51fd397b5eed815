#include "KestrelCore/Agents/KernelProcessTable.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <chrono>
#include <thread>

#include "TestSupport/FakeProcTree.hpp"
#include "TestSupport/SampleTicket.hpp"

extern char** environ;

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

TEST(KernelProcessTable, ReadsArgumentAreas) {
  using namespace std::string_view_literals;
  struct Case {
    const char* name;
    std::string bytes;
    std::optional<Arguments> expected;
  };
  const std::vector<Case> cases = {
      {"arguments then environment", area(2, "/bin/zsh\0\0\0\0zsh\0-l\0HOME=/Users/a\0TERM=xterm\0"sv),
       Arguments{"zsh", "-l"}},
      {"fewer strings than the count", area(3, "/bin/zsh\0zsh\0-l\0"sv), Arguments{"zsh", "-l"}},
      {"count 0", area(0, "/bin/zsh\0zsh\0"sv), Arguments{}},
      {"count 4095", area(4095, "/bin/zsh\0zsh\0"sv), Arguments{"zsh"}},
      {"count 4096", area(4096, "/bin/zsh\0zsh\0"sv), std::nullopt},
      {"count -1", area(-1, "/bin/zsh\0zsh\0"sv), std::nullopt},
      {"exactly 4 bytes", area(1, ""), std::nullopt},
      {"nothing at all", "", std::nullopt},
      {"ends inside the path", area(1, "/bin/zs"), Arguments{}},
      {"ends inside the padding", area(1, "/bin/zsh\0\0"sv), Arguments{}},
      {"last argument without its NUL", area(2, "/bin/sh\0sh\0-c echo"sv), Arguments{"sh", "-c echo"}},
      {"two NULs make an empty argument that counts", area(3, "/x\0x\0\0y\0z\0"sv), Arguments{"x", "", "y"}},
      {"bad UTF-8", area(1, "/x\0a\xFF" "b\0"sv), Arguments{"a\xEF\xBF\xBD" "b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(KernelProcessTable::parseArgumentArea(c.bytes), c.expected);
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
  EXPECT_EQ(KernelProcessTable::arguments(13, folder.path()), std::nullopt);
  EXPECT_EQ(KernelProcessTable::arguments(404, folder.path()), std::nullopt);
  EXPECT_EQ(KernelProcessTable::snapshot(folder.path() / "missing"), std::nullopt);
  EXPECT_EQ(KernelProcessTable::arguments(100, folder.path() / "missing"), std::nullopt);
}

// A child started with `arguments`, killed and reaped when the test ends.
class Child {
 public:
  explicit Child(const Arguments& arguments) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    if (::posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
  }
  ~Child() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
};

std::optional<ProcessArgs> find(const std::vector<ProcessArgs>& processes, pid_t pid) {
  const auto found = std::find_if(processes.begin(), processes.end(), [&](const ProcessArgs& p) { return p.pid == pid; });
  return found == processes.end() ? std::nullopt : std::optional<ProcessArgs>(*found);
}

TEST(KernelProcessTable, SnapshotHoldsLiveChildrenWithTheirArgumentsAndNoZombies) {
  // The shell waits for sleep because a command follows it, so its own
  // arguments stay as given.
  const Arguments arguments = {"/bin/sh", "-c", "sleep 30; exit 0", "", "caf\xC3\xA9 \xFF"};
  const Child running(arguments);
  ASSERT_GT(running.pid(), 0);
  const Child exited({"/bin/true"});
  ASSERT_GT(exited.pid(), 0);
  siginfo_t info{};
  ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(exited.pid()), &info, WEXITED | WNOWAIT), 0);  // a zombie now

  const std::optional<std::vector<ProcessArgs>> snapshot = KernelProcessTable::snapshot();
  ASSERT_TRUE(snapshot);
  const Arguments expected = {"/bin/sh", "-c", "sleep 30; exit 0", "", "caf\xC3\xA9 \xEF\xBF\xBD"};
  EXPECT_EQ(find(*snapshot, running.pid()), (ProcessArgs{running.pid(), expected}));
  EXPECT_EQ(find(*snapshot, exited.pid()), std::nullopt);
  EXPECT_TRUE(find(*snapshot, ::getpid()));
  EXPECT_TRUE(std::is_sorted(snapshot->begin(), snapshot->end(),
                             [](const ProcessArgs& a, const ProcessArgs& b) { return a.pid < b.pid; }));
  EXPECT_EQ(KernelProcessTable::arguments(running.pid()), expected);
}

}  // namespace
}  // namespace Kestrel::KernelProcessTableTests
