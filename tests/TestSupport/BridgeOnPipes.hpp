/*
 * Runs StdioBridge::run on its own thread, reading one pipe and writing another, while the test
 * writes newline-ended JSON requests and reads replies line by line. `end` closes the request
 * pipe, which ends the bridge's input, and then joins the thread. The destructor calls `end`
 * before closing the reply pipe, so the thread is finished before its reader goes.
 */
#pragma once
// The bridge's main loop on a thread of its own, fed and read through pipes
// as an agent drives the program.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "bridge/StdioBridge.hpp"

namespace Kestrel::TestSupport {

class BridgeOnPipes {
 public:
  BridgeOnPipes(const std::filesystem::path& home, const std::string& endpoint)
      : BridgeOnPipes([&] {
          StdioBridge::Options options;
          options.home = home;
          options.endpoint = endpoint;
          // Time the bridge gets to drain when its input ends.
          options.drain = std::chrono::milliseconds(3000);
          return options;
        }()) {}
  explicit BridgeOnPipes(const StdioBridge::Options& options) {
    int in[2], out[2];
    EXPECT_EQ(::pipe2(in, O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
    // The test keeps these two ends; the thread closes the other two when run returns, which lets
    // readLine see end of file.
    input_ = in[1];
    output_ = out[0];
    // Captured by copy, because `in`, `out` and `options` go out of scope once the constructor
    // returns.
    thread_ = std::thread([=] {
      StdioBridge::run(in[0], out[1], options);
      ::close(in[0]);
      ::close(out[1]);
    });
  }
  ~BridgeOnPipes() {
    end();
    ::close(output_);
  }
  BridgeOnPipes(const BridgeOnPipes&) = delete;
  BridgeOnPipes& operator=(const BridgeOnPipes&) = delete;

  nlohmann::json call(int id, const std::string& tool, const nlohmann::json& arguments = nlohmann::json::object()) {
    // Only the "result" member comes back, so a reply without one gives null.
    return ask({{"jsonrpc", "2.0"}, {"id", id}, {"method", "tools/call"}, {"params", {{"name", tool}, {"arguments", arguments}}}})
        ["result"];
  }
  // The reply to one request.
  nlohmann::json ask(const nlohmann::json& request) {
    send(request);
    const nlohmann::json reply = nlohmann::json::parse(readLine());
    // The next line read is taken as this request's reply.
    EXPECT_EQ(reply["id"], request["id"]);
    return reply;
  }
  void send(const nlohmann::json& message) {
    const std::string line = message.dump() + "\n";
    ASSERT_EQ(::write(input_, line.data(), line.size()), static_cast<ssize_t>(line.size()));
  }
  std::string readLine() {
    for (;;) {
      if (const auto newline = pending_.find('\n'); newline != std::string::npos) {
        std::string line = pending_.substr(0, newline);
        // Bytes after the newline stay in `pending_` for the next call.
        pending_.erase(0, newline + 1);
        return line;
      }
      char buffer[4096];
      const ssize_t n = ::read(output_, buffer, sizeof buffer);
      // End of file or a read error returns "null", so `ask` parses a null reply instead of
      // throwing.
      if (n <= 0) return "null";
      pending_.append(buffer, static_cast<std::size_t>(n));
    }
  }
  // End of input: the bridge drains, closes its session and returns.
  void end() {
    if (input_ >= 0) ::close(input_);
    // Setting -1 makes a second `end`, from the destructor, close nothing twice.
    input_ = -1;
    if (thread_.joinable()) thread_.join();
  }

 private:
  int input_ = -1, output_ = -1;
  std::thread thread_;
  std::string pending_;
};

}  // namespace Kestrel::TestSupport
