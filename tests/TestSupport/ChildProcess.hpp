#pragma once
// A child process started with posix_spawn (no fork of the test program),
// killed and reaped when it goes out of scope unless reaped before.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace Kestrel::TestSupport {

class ChildProcess {
 public:
  // With `terminal` (a terminal device's path) the child starts a session of
  // its own and opens the device as its standard input, which makes it the
  // session's controlling terminal.
  explicit ChildProcess(const std::vector<std::string>& arguments,
                        const std::optional<std::string>& terminal = std::nullopt) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_t actions;
    ::posix_spawnattr_init(&attributes);
    ::posix_spawn_file_actions_init(&actions);
    if (terminal) {
      ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
      ::posix_spawn_file_actions_addopen(&actions, 0, terminal->c_str(), O_RDWR, 0);
    }
    if (::posix_spawn(&pid_, argv[0], &actions, &attributes, argv.data(), environ) != 0) pid_ = -1;
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attributes);
  }
  ~ChildProcess() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  // Waits until the child has ended without reaping it, so that it stays
  // in the table as a zombie.
  bool awaitExitUnreaped() const {
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) == 0;
  }

 private:
  pid_t pid_ = -1;
};

}  // namespace Kestrel::TestSupport
