#include "bridge/HTTPTransport.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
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
  RecordingServer notHTTP("hello\r\n\r\n");
  expectNothing(HTTPTransport(notHTTP.url())({"POST", "{}", std::nullopt}), "not HTTP");

  // Requests that cannot be sent safely are not sent at all.
  RecordingServer server(LoopbackServer::response(200, "{}"));
  const HTTPTransport transport(server.url());
  expectNothing(transport({"GET", "", std::nullopt}), "other method");
  expectNothing(transport({"POST", "{}", "a\r\nX-Injected: 1"}), "line break in session");
  EXPECT_TRUE(server.requests().empty());
}

TEST(HTTPTransportTest, ASilentServerEndsTheExchangeAfterTheIdleTimeout) {
  std::atomic<int> reads = 0;
  LoopbackServer silent([&](const std::string&) -> std::optional<std::string> {
    ++reads;
    return std::nullopt;
  });
  const auto start = std::chrono::steady_clock::now();
  const Reply reply = HTTPTransport(silent.url(), 1s)({"POST", "{}", std::nullopt});
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(reply.status, 0);
  EXPECT_GT(reads.load(), 0);
  EXPECT_GE(elapsed, 900ms);
  EXPECT_LT(elapsed, 10s);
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
