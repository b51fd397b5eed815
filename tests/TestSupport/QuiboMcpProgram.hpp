/*
 * Runs the built program as a child process with its standard input, output and error on pipes and
 * HOME set to the given folder, so a test talks to it one JSON line at a time as an agent would.
 * sendLine writes a message and a newline; readLine cuts the program's output into lines through
 * the pending_ buffer within a deadline; call pairs the two for one tools/call. closeInput ends
 * the conversation, exitStatus waits for the child, and the destructor kills and reaps a child
 * nobody waited for.
 */
#pragma once
// The built quibo-mcp program as an agent drives it: a process with pipes on
// its standard streams and its own home folder.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "TestSupport/TestPaths.hpp"

namespace Kestrel::TestSupport {

class QuiboMcpProgram {
 public:
  explicit QuiboMcpProgram(const std::filesystem::path& home) {
    // O_CLOEXEC closes the original pipe ends in the program at exec, while dup2 leaves the three
    // standard descriptors open, so the program holds no writer of its own input and sees
    // end-of-file once the test closes input_.
    int in[2], out[2], err[2];
    EXPECT_EQ(::pipe2(in, O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(err, O_CLOEXEC), 0);
    pid_ = ::fork();
    // Only the child runs this branch; _exit(127) ends it without running the parent's exit
    // handlers when execl fails.
    if (pid_ == 0) {
      ::dup2(in[0], STDIN_FILENO);
      ::dup2(out[1], STDOUT_FILENO);
      ::dup2(err[1], STDERR_FILENO);
      ::setenv("HOME", home.c_str(), 1);
      ::execl(quiboMcpProgram(), quiboMcpProgram(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    // The parent closed the child's ends above, so a read of output_ or errors_ ends at
    // end-of-file once the program exits.
    input_ = in[1];
    output_ = out[0];
    errors_ = err[0];
  }
  ~QuiboMcpProgram() {
    // Closing the input first lets a program that stops at end-of-file end by itself; SIGKILL and
    // waitpid then end and reap one still running.
    closeInput();
    if (pid_ > 0 && !exited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    // output_ is -1 after closeOutput, so it is not closed twice.
    if (output_ >= 0) ::close(output_);
    ::close(errors_);
  }

  void send(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::write(input_, bytes.data(), bytes.size());
      // write may take only part of the bytes; the loop sends the rest. The ASSERT returns from
      // send on a failed write.
      ASSERT_GT(n, 0);
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
  }
  void sendLine(const nlohmann::json& message) { send(message.dump() + "\n"); }

  // The "result" of a tools/call, or null when no reply came.
  nlohmann::json call(const std::string& tool, const nlohmann::json& arguments = nlohmann::json::object()) {
    // Ids rise 1, 2, 3, ..., and the check below expects the next line read to be the reply to
    // this call.
    sendLine({{"jsonrpc", "2.0"}, {"id", ++callID_}, {"method", "tools/call"},
              {"params", {{"name", tool}, {"arguments", arguments}}}});
    const auto line = readLine(std::chrono::seconds(20));
    if (!line) return nullptr;
    const nlohmann::json reply = nlohmann::json::parse(*line);
    EXPECT_EQ(reply["id"], callID_);
    return reply.value("result", nlohmann::json());
  }

  // The next reply line, or nothing when none comes in time.
  std::optional<std::string> readLine(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      // One read may bring several lines; a line already buffered is returned first. With "a\nb"
      // pending, "a" comes back and "b" waits.
      if (const auto newline = pending_.find('\n'); newline != std::string::npos) {
        std::string line = pending_.substr(0, newline);
        pending_.erase(0, newline + 1);
        return line;
      }
      // The time left is recomputed each pass, so piecemeal reads still share the one deadline.
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return std::nullopt;
      pollfd fd{output_, POLLIN, 0};
      if (::poll(&fd, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
      char buffer[65536];
      const ssize_t n = ::read(output_, buffer, sizeof buffer);
      // Zero means the program closed its output; an unfinished line stays in pending_ for
      // restOfOutput.
      if (n <= 0) return std::nullopt;
      pending_.append(buffer, static_cast<std::size_t>(n));
    }
  }
  nlohmann::json reply() {
    const auto line = readLine();
    EXPECT_TRUE(line.has_value()) << "no reply";
    return line ? nlohmann::json::parse(*line) : nlohmann::json();
  }

  // The agent stops reading: later writes of the program find no reader.
  void closeOutput() {
    ::close(output_);
    output_ = -1;
  }
  void closeInput() {
    if (input_ >= 0) ::close(input_);
    input_ = -1;
  }
  // Waits for the exit status after the input is closed.
  int exitStatus() {
    closeInput();
    int status = 0;
    EXPECT_EQ(::waitpid(pid_, &status, 0), pid_);
    // Marks the child reaped so the destructor does not signal or wait for it again.
    exited_ = true;
    // A program ended by a signal gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string everythingOnStandardError() {
    std::string all;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(errors_, buffer, sizeof buffer)) > 0) all.append(buffer, static_cast<std::size_t>(n));
    return all;
  }
  std::string restOfOutput() {
    // Begins with pending_, so bytes already read but not yet returned as a line are kept.
    std::string all = pending_;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(output_, buffer, sizeof buffer)) > 0) all.append(buffer, static_cast<std::size_t>(n));
    return all;
  }

 private:
  pid_t pid_ = -1;
  int input_ = -1, output_ = -1, errors_ = -1;
  bool exited_ = false;
  int callID_ = 0;
  std::string pending_;
};

}  // namespace Kestrel::TestSupport
