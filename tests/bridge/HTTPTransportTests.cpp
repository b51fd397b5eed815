#include "bridge/HTTPTransport.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <poll.h>

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport/LoopbackServer.hpp"

namespace Kestrel::HTTPTransportTests {
namespace {

using namespace std::chrono_literals;
using TestSupport::LoopbackServer;
using Request = LiveProxy::Request;
using Reply = LiveProxy::Reply;

// Answers every complete request with `reply`, keeping the requests.
class RecordingServer {
 public:
  explicit RecordingServer(std::string reply)
      : reply_(std::move(reply)), server_([this](const std::string& received) -> std::optional<std::string> {
          if (!LoopbackServer::isComplete(received)) return std::nullopt;
          std::lock_guard guard(mutex_);
          requests_.push_back(received);
          return reply_;
        }) {}

  std::string url() const { return server_.url(); }
  std::vector<std::string> requests() {
    std::lock_guard guard(mutex_);
    return requests_;
  }

 private:
  const std::string reply_;
  std::mutex mutex_;
  std::vector<std::string> requests_;
  LoopbackServer server_;
};

using Clock = std::chrono::steady_clock;

// Serves one connection: reads the request, sends `pieces` one every
// `interval`, then says nothing more until the client hangs up.
class TricklingServer {
 public:
  TricklingServer(std::vector<std::string> pieces, std::chrono::milliseconds interval)
      : listener_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    EXPECT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(::listen(listener_, 1), 0);
    EXPECT_EQ(::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length), 0);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this, pieces = std::move(pieces), interval] { serve(pieces, interval); });
  }
  ~TricklingServer() {
    ::shutdown(listener_, SHUT_RDWR);  // wakes an accept still waiting
    thread_.join();
    ::close(listener_);
  }

  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/mcp"; }
  // When the request had been read in full and when the last piece went out
  // (the same when there are none).
  Clock::time_point requestRead() {
    std::lock_guard guard(mutex_);
    return requestRead_;
  }
  Clock::time_point lastSent() {
    std::lock_guard guard(mutex_);
    return lastSent_;
  }

 private:
  void serve(const std::vector<std::string>& pieces, std::chrono::milliseconds interval) {
    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    std::string received;
    char buffer[65536];
    ssize_t count = 1;
    while (count > 0 && !LoopbackServer::isComplete(received)) {
      count = ::recv(fd, buffer, sizeof buffer, 0);
      if (count > 0) received.append(buffer, static_cast<std::size_t>(count));
    }
    {
      std::lock_guard guard(mutex_);
      requestRead_ = lastSent_ = Clock::now();
    }
    for (std::size_t i = 0; count > 0 && i < pieces.size(); ++i) {
      if (i > 0) std::this_thread::sleep_for(interval);
      {
        std::lock_guard guard(mutex_);
        lastSent_ = Clock::now();
      }
      count = ::send(fd, pieces[i].data(), pieces[i].size(), MSG_NOSIGNAL);
    }
    pollfd client{fd, POLLIN, 0};
    while (count > 0 && ::poll(&client, 1, 10000) > 0 && (count = ::recv(fd, buffer, sizeof buffer, 0)) > 0) {
    }
    ::close(fd);
  }

  const int listener_;
  int port_ = 0;
  std::mutex mutex_;
  Clock::time_point requestRead_;
  Clock::time_point lastSent_;
  std::thread thread_;
};

// A port on which nothing listens: bound once, then released.
int closedPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  EXPECT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length), 0);
  ::close(fd);
  return ntohs(address.sin_port);
}

// Sets an environment variable for the life of the value.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const char* value) : name_(name) {
    if (const char* old = ::getenv(name)) old_ = old;
    ::setenv(name, value, 1);
  }
  ~ScopedEnvironment() {
    if (old_) ::setenv(name_, old_->c_str(), 1);
    else ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(HTTPTransportTest, LoadsLibcurl) { ASSERT_TRUE(HTTPTransport::available()); }

TEST(HTTPTransportTest, RequestsCarryOnlyTheHeadersTheyNeed) {
  // A proxy in the environment would swallow every request; the cookie would
  // come back on later requests if a cookie engine were on.
  ScopedEnvironment proxy("http_proxy", "http://127.0.0.1:9");
  ScopedEnvironment allProxy("ALL_PROXY", "http://127.0.0.1:9");
  RecordingServer server(LoopbackServer::response(200, "{}", {{"Set-Cookie", "tracking=1"}}));
  const HTTPTransport transport(server.url());

  struct Case {
    Request request;
    std::string requestLine;
  };
  const Case cases[] = {
      {{"POST", R"({"jsonrpc":"2.0","id":1})", std::nullopt}, "POST /mcp HTTP/1.1"},
      {{"POST", R"({"jsonrpc":"2.0","id":2})", "session-1"}, "POST /mcp HTTP/1.1"},
      {{"POST", "", "session-1"}, "POST /mcp HTTP/1.1"},
      {{"DELETE", "", "session-2"}, "DELETE /mcp HTTP/1.1"},
      // Large enough that curl would otherwise ask for a 100-continue first.
      {{"POST", std::string(2 * 1024 * 1024, 'x'), std::nullopt}, "POST /mcp HTTP/1.1"},
  };
  for (const Case& c : cases) {
    const std::size_t before = server.requests().size();
    EXPECT_EQ(transport(c.request).status, 200) << c.requestLine;
    const std::vector<std::string> requests = server.requests();
    ASSERT_EQ(requests.size(), before + 1) << c.requestLine;
    const std::string& sent = requests.back();

    EXPECT_TRUE(sent.starts_with(c.requestLine + "\r\n")) << sent.substr(0, 200);
    EXPECT_EQ(LoopbackServer::header(sent, "Accept"), "application/json, text/event-stream");
    EXPECT_EQ(LoopbackServer::header(sent, "Content-Type"),
              c.request.body.empty() ? std::nullopt : std::optional<std::string>("application/json"));
    EXPECT_EQ(LoopbackServer::header(sent, "Mcp-Session-Id"), c.request.session);
    EXPECT_EQ(LoopbackServer::header(sent, "Expect"), std::nullopt);
    EXPECT_EQ(LoopbackServer::header(sent, "Cookie"), std::nullopt);
    EXPECT_EQ(LoopbackServer::body(sent), c.request.body);
  }
}

TEST(HTTPTransportTest, RepliesCarryStatusBodyAndTheFinalSessionHeader) {
  struct Case {
    const char* label;
    std::string response;
    Reply expected;
  };
  const Case cases[] = {
      {"session", LoopbackServer::response(200, R"({"ok":1})", {{"Mcp-Session-Id", "abc"}}), {200, R"({"ok":1})", "abc"}},
      {"name in another case, value padded",
       "HTTP/1.1 200 OK\r\nmcp-SESSION-id: \t abc-2  \r\nContent-Length: 0\r\n\r\n", {200, "", "abc-2"}},
      {"no session", LoopbackServer::response(404, "gone"), {404, "gone", std::nullopt}},
      {"informational response first",
       "HTTP/1.1 100 Continue\r\nMcp-Session-Id: early\r\n\r\n" + LoopbackServer::response(200, "{}"),
       {200, "{}", std::nullopt}},
      {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\n{\"a\r\n3\r\n\":1\r\n1\r\n}\r\n0\r\n\r\n",
       {200, R"({"a":1})", std::nullopt}},
      {"redirect not followed", LoopbackServer::response(307, "", {{"Location", "/elsewhere"}}), {307, "", std::nullopt}},
      // The connection ends before the promised length: the answer stands.
      {"cut short", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"a\"", {200, R"({"a")", std::nullopt}},
  };
  for (const Case& c : cases) {
    RecordingServer server(c.response);
    const Reply reply = HTTPTransport(server.url())({"POST", "{}", std::nullopt});
    EXPECT_EQ(reply.status, c.expected.status) << c.label;
    EXPECT_EQ(reply.body, c.expected.body) << c.label;
    EXPECT_EQ(reply.session, c.expected.session) << c.label;
    EXPECT_EQ(server.requests().size(), 1u) << c.label;
  }
}

TEST(HTTPTransportTest, NoHTTPAnswerIsStatusZero) {
  const Reply nothing{};
  const auto expectNothing = [&](const Reply& reply, const char* label) {
    EXPECT_EQ(reply.status, 0) << label;
    EXPECT_EQ(reply.body, "") << label;
    EXPECT_EQ(reply.session, std::nullopt) << label;
  };
  const std::string refused = "http://127.0.0.1:" + std::to_string(closedPort()) + "/mcp";
  expectNothing(HTTPTransport(refused)({"POST", "{}", std::nullopt}), "nothing listening");

  RecordingServer hangingUp("");
  expectNothing(HTTPTransport(hangingUp.url())({"POST", "{}", std::nullopt}), "closed without answering");
  // A status line alone is not an answer: the head never ended.
  RecordingServer headCut("HTTP/1.1 200 OK\r\nMcp-Session-Id: x\r\n");
  expectNothing(HTTPTransport(headCut.url())({"POST", "{}", std::nullopt}), "closed inside the head");
  RecordingServer notHTTP("hello\r\n\r\n");
  expectNothing(HTTPTransport(notHTTP.url())({"POST", "{}", std::nullopt}), "not HTTP");

  // Requests that cannot be sent safely are not sent at all.
  RecordingServer server(LoopbackServer::response(200, "{}"));
  const HTTPTransport transport(server.url());
  expectNothing(transport({"GET", "", std::nullopt}), "other method");
  expectNothing(transport({"POST", "{}", "a\r\nX-Injected: 1"}), "line break in session");
  EXPECT_TRUE(server.requests().empty());
}

TEST(HTTPTransportTest, AnExchangeFailsOnceNoByteHasMovedForTheIdleTimeout) {
  // The silence is looked at about once a second, so an exchange may end up
  // to that much (a little more on a busy machine) after its time-out; curl's
  // own low-speed limit, which still counts the request for a few seconds
  // after it went out, would end it several seconds later.
  constexpr auto idle = 500ms;
  constexpr auto checkedWithin = 2s;
  constexpr auto interval = 100ms;
  const std::vector<std::string> headLines(12, "X-Wait: 1\r\n");
  const std::vector<std::string> bodyBytes(12, "a");
  struct Case {
    const char* label;
    std::string requestBody;
    std::vector<std::string> pieces;  // sent `interval` apart, then silence
  };
  std::vector<Case> cases = {
      {"silent after the request", "{}", {}},
      {"silent after a large request", std::string(8 * 1024 * 1024, 'x'), {}},
      {"status line, then header lines trickling", "{}", {"HTTP/1.1 200 OK\r\n"}},
      {"whole head, then body bytes trickling", "{}", {"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n"}},
  };
  cases[2].pieces.insert(cases[2].pieces.end(), headLines.begin(), headLines.end());
  cases[3].pieces.insert(cases[3].pieces.end(), bodyBytes.begin(), bodyBytes.end());
  for (const Case& c : cases) {
    TricklingServer server(c.pieces, interval);
    const Clock::time_point start = Clock::now();
    const Reply reply = HTTPTransport(server.url(), idle)({"POST", c.requestBody, std::nullopt});
    const Clock::time_point end = Clock::now();
    // An answer that went silent half-way is no answer.
    EXPECT_EQ(reply.status, 0) << c.label;
    EXPECT_EQ(reply.body, "") << c.label;
    const auto trickled = interval * static_cast<long>(c.pieces.empty() ? 0 : c.pieces.size() - 1);
    EXPECT_GE(end - start, idle + trickled) << c.label;
    // The last byte of the answer reached the client after it went out.
    if (!c.pieces.empty()) {
      EXPECT_GE(end - server.lastSent(), idle) << c.label;
    }
    EXPECT_LT(end - server.requestRead(), idle + trickled + checkedWithin) << c.label;
  }
}

TEST(HTTPTransportTest, AnAnswerThatKeepsComingOutlastsTheIdleTimeout) {
  std::vector<std::string> pieces = {"HTTP/1.1 200 OK\r\nContent-Length: 8\r\nMcp-Session-Id: s\r\n\r\n"};
  pieces.insert(pieces.end(), 8, "a");
  TricklingServer server(pieces, 150ms);
  const Clock::time_point start = Clock::now();
  const Reply reply = HTTPTransport(server.url(), 500ms)({"POST", "{}", std::nullopt});
  EXPECT_GE(Clock::now() - start, 8 * 150ms);
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, "aaaaaaaa");
  EXPECT_EQ(reply.session, "s");
}

TEST(HTTPTransportTest, AnAnswerOverTheCapKeepsItsStatusAndLosesItsBody) {
  // Larger than one delivery from curl, so that a part has arrived before
  // the cap is reached.
  constexpr std::size_t cap = 40000;
  const std::string full(cap, 'a');
  RecordingServer atCap(LoopbackServer::response(200, full, {{"Mcp-Session-Id", "s"}}));
  EXPECT_TRUE(HTTPTransport(atCap.url(), 70s, cap)({"POST", "{}", std::nullopt}).body == full);

  RecordingServer over(LoopbackServer::response(200, full + "a", {{"Mcp-Session-Id", "s"}}));
  const Reply reply = HTTPTransport(over.url(), 70s, cap)({"POST", "{}", std::nullopt});
  EXPECT_EQ(reply.status, 200);
  EXPECT_TRUE(reply.body.empty()) << reply.body.size() << " bytes kept";
  EXPECT_EQ(reply.session, "s");
}

}  // namespace
}  // namespace Kestrel::HTTPTransportTests
