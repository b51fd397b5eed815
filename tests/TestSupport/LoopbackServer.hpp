#pragma once
// A stand-in HTTP server on 127.0.0.1 at an ephemeral port, for tests of
// HTTP clients.
//
// Each connection carries one request and runs on its own thread. After every
// read the handler is called with all bytes received so far on that
// connection and decides:
//   - std::nullopt: not enough yet, keep reading;
//   - a non-empty string: the complete response bytes; they are written and
//     the connection is closed;
//   - an empty string: close the connection without answering at all.
// When the peer closes first the connection is simply closed. Handlers run
// on several threads at once, must guard what they share, and must return:
// the destructor waits for every handler call in progress.
//
//   LoopbackServer server([](const std::string& received) -> std::optional<std::string> {
//     if (!LoopbackServer::isComplete(received)) return std::nullopt;
//     return LoopbackServer::response(200, R"({"ok":true})", {{"Content-Type", "application/json"}});
//   });
//   client.post(server.url("/mcp"), ...);
//
// The destructor stops accepting, wakes every connection still waiting
// (even one whose handler never answers) and joins all threads.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace Kestrel::TestSupport {

class LoopbackServer {
 public:
  using Handler = std::function<std::optional<std::string>(const std::string& receivedSoFar)>;

  explicit LoopbackServer(Handler handler) : handler_(std::move(handler)) {
    if (::pipe2(stop_, O_CLOEXEC) != 0) fail("pipe2");
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0) fail("socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) fail("bind");
    if (::listen(listener_, 64) != 0) fail("listen");
    if (::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) fail("getsockname");
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { acceptLoop(); });
  }

  ~LoopbackServer() {
    const char byte = 0;
    // The read end is never drained, so every poll on it wakes from now on.
    [[maybe_unused]] const ssize_t written = ::write(stop_[1], &byte, 1);
    acceptor_.join();
    std::vector<std::thread> connections;
    {
      std::lock_guard guard(mutex_);
      connections.swap(connections_);
    }
    for (std::thread& connection : connections) connection.join();
    ::close(listener_);
    ::close(stop_[0]);
    ::close(stop_[1]);
  }

  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  int port() const noexcept { return port_; }
  std::string url(std::string_view path = "/mcp") const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
  }

  // Whether the bytes hold a whole request: the head up to its empty line
  // and as many body bytes as its Content-Length names (none without one).
  static bool isComplete(std::string_view received) {
    const std::size_t end = received.find("\r\n\r\n");
    if (end == std::string_view::npos) return false;
    const std::optional<std::string> length = header(received.substr(0, end + 2), "Content-Length");
    std::size_t bodyLength = 0;
    if (length) std::from_chars(length->data(), length->data() + length->size(), bodyLength);
    return received.size() - (end + 4) >= bodyLength;
  }

  // The value of the first header with this name (compared without regard to
  // ASCII case), trimmed; none when absent. Reads the head of a request.
  static std::optional<std::string> header(std::string_view request, std::string_view name) {
    const std::size_t end = request.find("\r\n\r\n");
    std::string_view head = request.substr(0, end == std::string_view::npos ? request.size() : end + 2);
    head.remove_prefix(std::min(head.size(), head.find("\r\n") + 2));  // the request line
    while (!head.empty()) {
      const std::size_t lineEnd = head.find("\r\n");
      const std::string_view line = head.substr(0, lineEnd);
      head.remove_prefix(lineEnd == std::string_view::npos ? head.size() : lineEnd + 2);
      const std::size_t colon = line.find(':');
      if (colon == std::string_view::npos || !sameLetters(line.substr(0, colon), name)) continue;
      std::string_view value = line.substr(colon + 1);
      while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
      while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
      return std::string(value);
    }
    return std::nullopt;
  }

  // The body of a complete request: everything after the head.
  static std::string body(std::string_view request) {
    const std::size_t end = request.find("\r\n\r\n");
    return end == std::string_view::npos ? std::string() : std::string(request.substr(end + 4));
  }

  // A response with a Content-Length and "Connection: close" after the given
  // headers.
  static std::string response(int status, std::string_view body = {},
                              const std::vector<std::pair<std::string, std::string>>& headers = {}) {
    std::string bytes = "HTTP/1.1 " + std::to_string(status) + " Status\r\n";
    for (const auto& [name, value] : headers) bytes += name + ": " + value + "\r\n";
    bytes += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
    bytes += body;
    return bytes;
  }

 private:
  [[noreturn]] static void fail(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

  static bool sameLetters(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
      if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
  }

  // Waits until the descriptor is readable or the server stops; false when
  // stopping or the time ran out (a negative time waits without end).
  bool readable(int fd, int milliseconds) const {
    pollfd fds[2] = {{fd, POLLIN, 0}, {stop_[0], POLLIN, 0}};
    for (;;) {
      const int ready = ::poll(fds, 2, milliseconds);
      if (ready < 0 && errno == EINTR) continue;
      return ready > 0 && fds[1].revents == 0;
    }
  }

  void acceptLoop() {
    while (readable(listener_, -1)) {
      const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      std::lock_guard guard(mutex_);
      connections_.emplace_back([this, fd] { serve(fd); });
    }
  }

  void serve(int fd) {
    std::string received;
    char buffer[65536];
    while (readable(fd, -1)) {
      const ssize_t count = ::recv(fd, buffer, sizeof buffer, 0);
      if (count < 0 && errno == EINTR) continue;
      if (count <= 0) break;  // the peer closed first
      received.append(buffer, static_cast<std::size_t>(count));
      const std::optional<std::string> answer = handler_(received);
      if (!answer) continue;
      std::string_view rest = *answer;
      while (!rest.empty()) {
        const ssize_t sent = ::send(fd, rest.data(), rest.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) break;
        rest.remove_prefix(static_cast<std::size_t>(sent));
      }
      // Half-close and read on until the client closes: closing with its
      // bytes unread would reset the connection and could cost it the answer.
      ::shutdown(fd, SHUT_WR);
      while (readable(fd, 2000) && ::recv(fd, buffer, sizeof buffer, 0) > 0) {
      }
      break;
    }
    ::close(fd);
  }

  Handler handler_;
  int stop_[2] = {-1, -1};
  int listener_ = -1;
  int port_ = 0;
  std::mutex mutex_;
  std::vector<std::thread> connections_;
  std::thread acceptor_;
};

}  // namespace Kestrel::TestSupport
