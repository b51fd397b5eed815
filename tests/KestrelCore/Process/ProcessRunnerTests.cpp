#include "KestrelCore/Process/ProcessRunner.hpp"

#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport/SampleTicket.hpp"

namespace Kestrel::ProcessRunnerTests {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The ids of this process's children, zombies included, from /proc.
std::vector<pid_t> childProcesses() {
  std::vector<pid_t> children;
  for (const fs::directory_entry& item : fs::directory_iterator("/proc")) {
    const std::string name = item.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(item.path() / "stat");
    std::string text;
    std::getline(stat, text);
    // "pid (name) state ppid ...": the name may hold spaces and parentheses.
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(text.substr(close + 1));
    char state = 0;
    pid_t parent = 0;
    rest >> state >> parent;
    if (parent == ::getpid()) children.push_back(std::stoi(name));
  }
  return children;
}

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

class ProcessRunnerTest : public testing::Test {
 protected:
  // Every child is reaped soon after its run has delivered, whatever ended it.
  void TearDown() override {
    const Clock::time_point start = Clock::now();
    while (!childProcesses().empty() && Clock::now() - start < 3s) std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(childProcesses().empty()) << "a child of the test is left";
  }

  CommandResult shell(const std::string& script, CommandRunning::Seconds timeout) {
    return runner.run("sh", {"-c", script}, std::nullopt, timeout);
  }

  ProcessRunner runner;
};

TEST_F(ProcessRunnerTest, ExitStatusAndOutput) {
  struct Case {
    std::string script;
    CommandResult expected;
  };
  const std::vector<Case> cases = {
      {"printf hi; exit 3", {3, "hi"}},
      {"exit 0", {0, ""}},
      {"printf 'a\\nb\\n'", {0, "a\nb\n"}},
      // Bytes that are not UTF-8 read as U+FFFD.
      {"printf '\\377ok\\300'", {0, "\xEF\xBF\xBDok\xEF\xBF\xBD"}},
      // Killed by a signal: the signal's number.
      {"printf gone; kill -KILL $$", {SIGKILL, "gone"}},
      {"kill -TERM $$", {SIGTERM, ""}},
      // Standard input is the null device, and standard error goes nowhere.
      {"cat; echo oops >&2; printf done", {0, "done"}},
  };
  for (const Case& c : cases) EXPECT_EQ(shell(c.script, 10s), c.expected) << c.script;

}

TEST_F(ProcessRunnerTest, LargeOutputArrivesWholeAtItsOwnSize) {
  // Megabytes arrive whole and in order, across many reads.
  std::string numbers;
  for (int i = 1; i <= 300000; ++i) numbers += std::to_string(i) + "\n";
  const CommandResult counted = shell("seq 1 300000", 20s);
  EXPECT_TRUE(counted == (CommandResult{0, numbers}));
  EXPECT_LE(counted.output.capacity(), numbers.size() + numbers.size() / 64);

  // The string delivered holds the output and little room besides.
  constexpr std::size_t size = std::size_t{10} << 20;
  const CommandResult large = runner.run("head", {"-c", std::to_string(size), "/dev/zero"}, std::nullopt, 20s);
  EXPECT_EQ(large.code, 0);
  ASSERT_EQ(large.output.size(), size);
  EXPECT_EQ(large.output.find_first_not_of('\0'), std::string::npos);
  EXPECT_LE(large.output.capacity(), size + size / 64);

  // Output that is not UTF-8 is scrubbed, and still handed on at its size.
  const CommandResult scrubbed = shell("head -c 1048576 /dev/zero | tr '\\0' '\\377'", 20s);
  EXPECT_EQ(scrubbed.code, 0);
  ASSERT_EQ(scrubbed.output.size(), std::size_t{3} << 20);
  EXPECT_TRUE(scrubbed.output.starts_with("\xEF\xBF\xBD"));
  EXPECT_LE(scrubbed.output.capacity(), scrubbed.output.size() + scrubbed.output.size() / 64);
}

TEST_F(ProcessRunnerTest, TimeOutGivesNoOutputAndStopsTheTool) {
  const Clock::time_point start = Clock::now();
  EXPECT_EQ(shell("printf early; exec sleep 5", 0.3s), (CommandResult{ProcessRunner::timedOut, ""}));
  EXPECT_LT(secondsSince(start), 1.5);
}

TEST_F(ProcessRunnerTest, OutputHeldOpenAfterExitEndsOnceQuiet) {
  TestSupport::TemporaryFolder folder("kestrel-runner");
  const fs::path pidFile = folder.path() / "pid";
  const Clock::time_point start = Clock::now();
  const CommandResult result = shell("echo a; sleep 30 & echo $! > '" + pidFile.string() + "'; exit 0", 10s);
  const double elapsed = secondsSince(start);
  EXPECT_EQ(result, (CommandResult{0, "a\n"}));
  EXPECT_GT(elapsed, 0.4);
  EXPECT_LT(elapsed, 2.0);
  std::ifstream pid(pidFile);
  pid_t sleeper = 0;
  if (pid >> sleeper && sleeper > 0) ::kill(sleeper, SIGKILL);
}

TEST_F(ProcessRunnerTest, OutputThatNeverGoesQuietTimesOut) {
  const Clock::time_point start = Clock::now();
  EXPECT_EQ(shell("(while :; do echo x; sleep 0.1; done) & exit 0", 0.8s),
            (CommandResult{ProcessRunner::timedOut, ""}));
  EXPECT_LT(secondsSince(start), 2.0);
}

TEST_F(ProcessRunnerTest, ToolFoundNowhereStartsNothing) {
  EXPECT_EQ(runner.run("kestrel-no-such-tool", {}, std::nullopt, 5s), (CommandResult{ProcessRunner::notStarted, ""}));
  std::promise<CommandResult> promise;
  runner.runAsync("kestrel-no-such-tool", {}, std::nullopt, 5s,
                  [&](CommandResult result) { promise.set_value(std::move(result)); });
  EXPECT_EQ(promise.get_future().get(), (CommandResult{ProcessRunner::notStarted, ""}));
}

TEST_F(ProcessRunnerTest, LaunchFailuresAreNotStarted) {
  TestSupport::TemporaryFolder folder("kestrel-runner");
  const fs::path plain = folder.path() / "plain";
  std::ofstream(plain) << "echo never\n";
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"/kestrel/no/such/tool", std::nullopt},
      {plain.string(), std::nullopt},                              // not executable
      {"sh", (folder.path() / "missing").string()},                // no such working folder
      {std::string("s\0h", 3), std::nullopt},                      // a NUL would cut the name short
  };
  for (const auto& [tool, folderName] : cases) {
    EXPECT_EQ(runner.run(tool, {"-c", "echo ran"}, folderName, 5s), (CommandResult{ProcessRunner::notStarted, ""}))
        << tool;
  }
  EXPECT_EQ(runner.run("sh", {"-c", std::string("echo a\0b", 8)}, std::nullopt, 5s).code, ProcessRunner::notStarted);
}

TEST_F(ProcessRunnerTest, RelativeToolRunsThroughEnvInTheWorkingFolder) {
  TestSupport::TemporaryFolder folder("kestrel-runner");
  const fs::path script = folder.path() / "tool.sh";
  std::ofstream(script) << "#!/bin/sh\nprintf '%s|%s|%s' \"$(pwd -P)\" \"$1\" \"$LANG$LC_ALL$LC_CTYPE\"\n";
  fs::permissions(script, fs::perms::owner_all);
  const CommandResult result = runner.run("./tool.sh", {"one"}, folder.path().string(), 5s);
  EXPECT_EQ(result.code, 0);
  const std::string here = fs::canonical(folder.path()).string();
  EXPECT_TRUE(result.output.starts_with(here + "|one|")) << result.output;
  // Some locale always reaches the tool.
  EXPECT_GT(result.output.size(), here.size() + 5) << result.output;
}

TEST_F(ProcessRunnerTest, AsyncCompletesOnceOnAnotherThread) {
  std::mutex lock;
  std::condition_variable called;
  std::vector<std::pair<CommandResult, std::thread::id>> results;
  runner.runAsync("sh", {"-c", "printf async; exit 4"}, std::nullopt, 5s, [&](CommandResult result) {
    std::lock_guard held(lock);
    results.emplace_back(std::move(result), std::this_thread::get_id());
    called.notify_all();
  });
  std::unique_lock held(lock);
  ASSERT_TRUE(called.wait_for(held, 5s, [&] { return !results.empty(); }));
  held.unlock();
  std::this_thread::sleep_for(700ms);  // past a quiet check that might deliver again
  held.lock();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].first, (CommandResult{4, "async"}));
  EXPECT_NE(results[0].second, std::this_thread::get_id());
}

// A write end that reached another launch's child would keep this run's
// output open until that child ends.
TEST_F(ProcessRunnerTest, ConcurrentLaunchesDoNotHoldEachOthersOutput) {
  // A pipe end leaked into a sleeping sibling would hold a quick run's output
  // open until the sibling exits, so every quick run must be done before any
  // sleeper is. Ordering, not a time limit, keeps this steady on a busy machine.
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  std::mutex mutex;
  Clock::time_point firstSleeperDone = Clock::time_point::max();
  Clock::time_point lastQuickDone = Clock::time_point::min();
  for (int i = 0; i < 6; ++i) {
    threads.emplace_back([&] {
      runner.run("sh", {"-c", "exec sleep 3"}, std::nullopt, 10s);
      const std::lock_guard lock(mutex);
      firstSleeperDone = std::min(firstSleeperDone, Clock::now());
    });
    threads.emplace_back([&] {
      for (int k = 0; k < 4; ++k) {
        if (runner.run("sh", {"-c", "echo quick"}, std::nullopt, 10s) != CommandResult{0, "quick\n"}) ++wrong;
      }
      const std::lock_guard lock(mutex);
      lastQuickDone = std::max(lastQuickDone, Clock::now());
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_LT(lastQuickDone, firstSleeperDone);
}

// Every thread of this process on one processor for the length of a scope;
// threads and children started meanwhile inherit it.
class PinnedToOneProcessor {
 public:
  PinnedToOneProcessor() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0) return;
    saved_ = allowed;
    int first = 0;
    while (first < CPU_SETSIZE && !CPU_ISSET(first, &allowed)) ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    pinned_ = applyToEveryThread(one);
  }
  ~PinnedToOneProcessor() {
    if (saved_) applyToEveryThread(*saved_);
  }
  PinnedToOneProcessor(const PinnedToOneProcessor&) = delete;
  PinnedToOneProcessor& operator=(const PinnedToOneProcessor&) = delete;

  bool pinned() const { return pinned_; }

 private:
  static bool applyToEveryThread(const cpu_set_t& set) {
    bool all = true;
    for (const fs::directory_entry& task : fs::directory_iterator("/proc/self/task")) {
      const pid_t thread = std::stoi(task.path().filename().string());
      all = ::sched_setaffinity(thread, sizeof set, &set) == 0 && all;
    }
    return all;
  }

  std::optional<cpu_set_t> saved_;
  bool pinned_ = false;
};

int threadCount() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("Threads:")) return std::stoi(line.substr(8));
  }
  return 0;
}

// Many runs at once on one busy processor: whatever a tool wrote before it
// exited is in its result, however late the runner gets to its pipe; and
// the runs cost few threads beside their callers'.
TEST_F(ProcessRunnerTest, ManyConcurrentRunsOnOneBusyProcessorLoseNoOutput) {
  const PinnedToOneProcessor pinned;
  ASSERT_TRUE(pinned.pinned());
  constexpr int callers = 128;
  constexpr int runsEach = 4;
  constexpr int busyThreads = 32;
  std::atomic<bool> busy{true};
  std::vector<std::thread> spinning;
  for (int i = 0; i < busyThreads; ++i) {
    spinning.emplace_back([&] {
      while (busy) {
      }
    });
  }
  std::atomic<bool> sampling{true};
  std::atomic<int> peakThreads{0};
  std::thread sampler([&] {
    while (sampling) {
      peakThreads = std::max(peakThreads.load(), threadCount());
      std::this_thread::sleep_for(2ms);
    }
  });
  const int threadsBefore = threadCount();
  std::mutex lock;
  std::vector<std::string> wrong;
  std::vector<std::thread> threads;
  for (int caller = 0; caller < callers; ++caller) {
    threads.emplace_back([&, caller] {
      for (int run = 0; run < runsEach; ++run) {
        const std::string text = std::to_string(caller * runsEach + run);
        const CommandResult result = shell("echo " + text, 60s);
        if (result != CommandResult{0, text + "\n"}) {
          const std::lock_guard held(lock);
          wrong.push_back(text + ": " + std::to_string(result.code) + " '" + result.output + "'");
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  sampling = false;
  sampler.join();
  busy = false;
  for (std::thread& thread : spinning) thread.join();
  EXPECT_TRUE(wrong.empty()) << wrong.size() << " runs lost their output, first " << wrong.front();
  // Beside the callers, the runner's own loop at most (it may have been
  // started by an earlier test).
  EXPECT_LE(peakThreads.load() - threadsBefore, callers + 1) << "threads in use at the peak";
}

TEST(ProcessRunnerEnvironment, LanguageAndPath) {
  const std::string extras =
      "/opt/homebrew/bin:/usr/local/bin:/h/.local/bin:/h/Library/Android/sdk/platform-tools:/h/.npm-global/bin:"
      "/h/.bun/bin:";
  struct Case {
    ProcessRunner::Environment given;
    std::optional<std::string> lang;
    std::string path;
  };
  const std::vector<Case> cases = {
      {{}, "en_US.UTF-8", extras + "/usr/bin:/bin"},
      {{{"LANG", ""}, {"LC_ALL", ""}, {"LC_CTYPE", ""}}, "en_US.UTF-8", extras + "/usr/bin:/bin"},
      {{{"LC_ALL", "C"}}, std::nullopt, extras + "/usr/bin:/bin"},
      {{{"LC_CTYPE", "UTF-8"}, {"LANG", ""}}, "", extras + "/usr/bin:/bin"},
      {{{"LANG", "de_DE.UTF-8"}, {"PATH", "/x:/y"}}, "de_DE.UTF-8", extras + "/x:/y"},
      // An empty PATH is the caller's choice and stays.
      {{{"PATH", ""}}, "en_US.UTF-8", extras},
  };
  for (const Case& c : cases) {
    ProcessRunner::Environment expected = c.given;
    if (c.lang) expected["LANG"] = *c.lang;
    expected["PATH"] = c.path;
    ProcessRunner::Environment withOther = c.given;
    withOther["OTHER"] = "kept";
    expected["OTHER"] = "kept";
    EXPECT_EQ(ProcessRunner::environment(withOther, "/h"), expected) << c.path;
  }
}

TEST(ProcessRunnerResolution, ThreeOutcomes) {
  TestSupport::TemporaryFolder folder("kestrel-resolve");
  const fs::path base = folder.path();
  for (const char* name : {"plain", "dir", "exec", "later"}) fs::create_directories(base / name);
  std::ofstream(base / "plain" / "tool") << "x";  // not executable
  fs::create_directories(base / "dir" / "tool");     // a folder named like the tool
  for (const fs::path& file : {base / "exec" / "tool", base / "later" / "tool", base / "later" / "other"}) {
    std::ofstream(file) << "#!/bin/sh\n";
    fs::permissions(file, fs::perms::owner_all);
  }
  const std::string plain = (base / "plain").string();
  const std::string dir = (base / "dir").string();
  const std::string exec = (base / "exec").string();
  const std::string later = (base / "later").string();
  struct Case {
    std::string tool;
    std::string path;
    std::optional<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"tool", "::" + plain + ":" + dir + "::" + exec + ":" + later + ":", exec + "/tool"},
      {"other", exec + ":" + later, later + "/other"},
      {"tool", plain + ":" + dir, ""},
      {"tool", "", ""},
      {"", exec, ""},
      {"/no/such/tool", exec, "/no/such/tool"},  // absolute: as it is, untested
      {"./tool", exec, std::nullopt},            // relative paths go through env
      {"sub/tool", exec, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ProcessRunner::resolveExecutable(c.tool, c.path), c.expected) << c.tool;

  EXPECT_EQ(ProcessRunner::which("/no/such/tool"), "/no/such/tool");
  EXPECT_EQ(ProcessRunner::which("./tool"), std::nullopt);
  EXPECT_EQ(ProcessRunner::which("kestrel-no-such-tool"), std::nullopt);
}

}  // namespace
}  // namespace Kestrel::ProcessRunnerTests
