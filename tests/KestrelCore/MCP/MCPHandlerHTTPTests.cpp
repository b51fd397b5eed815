/*
 * Drives MCPHandler::handleHTTP with raw HTTP/1.1 requests written as text, parsed by
 * HTTPRequest::parse, and compares whole response strings byte for byte. The fixture's send adds a
 * Host header naming the current LoopbackGuard port unless a case brings its own, always appends
 * Content-Length, and hands the parsed request to the harness's handler. sessionOf and bodyOf pull
 * the session header and the body back out of a response. The tests cover which refusal wins when
 * several apply, the body size cap, sessions opened by initialize and closed by DELETE, and
 * eviction that use postpones.
 */
#include <gtest/gtest.h>

#include <memory>
#include <regex>

#include "KestrelCore/MCP/HTTPRequest.hpp"
#include "KestrelCore/MCP/LoopbackGuard.hpp"
#include "KestrelCore/MCP/MCPHandler.hpp"
#include "TestSupport/MCPHarness.hpp"

namespace Kestrel::MCPHandlerHTTPTests {
namespace {

using nlohmann::json;

using Headers = std::vector<std::pair<std::string, std::string>>;

// initializeBody is what opens a session over HTTP; pingBody carries id 7 so a reply can be
// checked for the echoed id.
const std::string initializeBody = R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{}})";
const std::string pingBody = R"({"jsonrpc":"2.0","id":7,"method":"ping"})";

// Builds the exact error response the handler must produce, with Content-Length taken from the
// body, e.g. "host not allowed" gives the 28-byte body {"error":"host not allowed"}.
std::string errorResponse(const std::string& status, const std::string& text) {
  const std::string body = "{\"error\":\"" + text + "\"}";
  return "HTTP/1.1 " + status + "\r\nContent-Type: application/json\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}
// Body-less responses, used for wrong paths, wrong methods, accepted notifications and deletions.
std::string emptyResponse(const std::string& status) {
  return "HTTP/1.1 " + status + "\r\nContent-Type: application/json\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
}

class MCPHandlerHTTPTest : public ::testing::Test {
 protected:
  // setPort is a static call, so the 50000 set in RefusalsInTheirOrder would otherwise outlive
  // that test; this puts the guard back on 47821.
  void TearDown() override { LoopbackGuard::setPort(47821); }

  std::string send(const std::string& method, const std::string& path, Headers headers, const std::string& body = "",
                   bool withHost = true) {
    std::string head = method + " " + path + " HTTP/1.1\r\n";
    // withHost is false only when a case supplies its own Host, so the request never carries two.
    if (withHost) head += "Host: 127.0.0.1:" + std::to_string(LoopbackGuard::port()) + "\r\n";
    for (const auto& [name, value] : headers) head += name + ": " + value + "\r\n";
    // Content-Length is always written, even for an empty body, so the parser gets a complete
    // head.
    head += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    const std::optional<HTTPRequest> request = HTTPRequest::parse(head + body);
    // EXPECT rather than ASSERT because the helper returns a value; a failed parse yields an empty
    // string, which makes the caller's comparison fail too.
    EXPECT_TRUE(request.has_value());
    return request ? mcp_.handler().handleHTTP(*request) : std::string();
  }
  static std::optional<std::string> sessionOf(const std::string& response) {
    // Compiled once; the capture stops at the carriage return, and the header name must match this
    // exact spelling and case.
    static const std::regex header("\r\nMcp-Session-Id: ([^\r]*)\r\n");
    std::smatch match;
    if (!std::regex_search(response, match, header)) return std::nullopt;
    return match[1];
  }
  static std::string bodyOf(const std::string& response) { return response.substr(response.find("\r\n\r\n") + 4); }

  TestSupport::MCPHarness mcp_{"kestrel-http"};
};

// Each case shows which check decides when several could fail: Host first, then Origin even on a
// wrong path, then the path even with a bad content type, then the content type, then the session,
// and a wrong or lowercase method gives 405.
TEST_F(MCPHandlerHTTPTest, RefusalsInTheirOrder) {
  const Headers json{{"Content-Type", "application/json"}};
  struct Case {
    std::string method;
    std::string path;
    Headers headers;
    std::string expected;
  };
  const Case cases[] = {
      {"POST", "/mcp", {{"Host", "evil.example:47821"}}, errorResponse("421 Misdirected Request", "host not allowed")},
      {"POST", "/mcp", {{"Host", "127.0.0.1"}}, errorResponse("421 Misdirected Request", "host not allowed")},
      {"POST", "/nope", {{"Origin", "null"}}, errorResponse("403 Forbidden", "origin not allowed")},
      {"POST", "/mcp", {{"Origin", "http://localhost:3000/"}}, errorResponse("403 Forbidden", "origin not allowed")},
      {"POST", "/mcp", {{"Origin", "https://example.com"}}, errorResponse("403 Forbidden", "origin not allowed")},
      {"POST", "/MCP", {{"Content-Type", "text/plain"}}, emptyResponse("404 Not Found")},
      {"POST", "/mcp/x", {}, emptyResponse("404 Not Found")},
      {"POST", "/mcp", {{"Content-Type", "text/plain"}},
       errorResponse("415 Unsupported Media Type", "content type must be application/json")},
      {"POST", "/mcp", {{"Content-Type", ""}},
       errorResponse("415 Unsupported Media Type", "content type must be application/json")},
      // A web page's simple request carries an Origin: it must say JSON.
      {"POST", "/mcp", {{"Origin", "http://localhost:5173"}},
       errorResponse("415 Unsupported Media Type", "content type must be application/json")},
      {"POST", "/mcp", {{"Mcp-Session-Id", "gone"}}, errorResponse("404 Not Found", "unknown session")},
      {"DELETE", "/mcp", {}, errorResponse("404 Not Found", "unknown session")},
      {"DELETE", "/mcp", {{"Mcp-Session-Id", "gone"}}, errorResponse("404 Not Found", "unknown session")},
      {"GET", "/mcp", {}, emptyResponse("405 Method Not Allowed")},
      {"post", "/mcp", json, emptyResponse("405 Method Not Allowed")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(send(c.method, c.path, c.headers, pingBody, c.headers.empty() || c.headers[0].first != "Host"),
              c.expected)
        << c.method << " " << c.path << " " << (c.headers.empty() ? "" : c.headers[0].second);
  }

  // The same request from a loopback page, with JSON, is served.
  const std::string served =
      send("POST", "/mcp?x=1", {{"Origin", "http://localhost:5173"}, {"Content-Type", "application/json; charset=utf-8"}},
           pingBody);
  // rfind with position 0 is a starts-with test; the query string is not part of the path check,
  // and a charset parameter on the JSON type is accepted.
  EXPECT_EQ(served.rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
  EXPECT_EQ(bodyOf(served), R"({"id":7,"jsonrpc":"2.0","result":{}})");
  // Without an initialize and without a session header in the request, the reply carries no
  // session header.
  EXPECT_EQ(sessionOf(served), std::nullopt);

  // The Host header that send builds follows the new port, and a trailing slash on /mcp is
  // accepted while /mcp/x is not.
  LoopbackGuard::setPort(50000);
  EXPECT_EQ(send("POST", "/mcp/", {}, pingBody).rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
}

// A body of exactly maxBodyBytes is served and one byte more gets 413.
TEST_F(MCPHandlerHTTPTest, BodySizeLimit) {
  // Whitespace around a JSON value keeps it readable at any length.
  std::string body = pingBody;
  // Padding with spaces after the JSON keeps the body parseable, assuming maxBodyBytes exceeds the
  // ping's own length.
  body.resize(HTTPRequest::maxBodyBytes, ' ');
  EXPECT_EQ(send("POST", "/mcp", {}, body).rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
  body.push_back(' ');
  EXPECT_EQ(send("POST", "/mcp", {}, body), errorResponse("413 Payload Too Large", "request too large"));
}

TEST_F(MCPHandlerHTTPTest, SessionsBeginAtInitializeAndEndWithDelete) {
  // A session id sent with initialize is not reused; the server issues its own.
  const std::string first = send("POST", "/mcp", {{"Mcp-Session-Id", "ignored"}}, initializeBody);
  EXPECT_EQ(first.rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
  const std::optional<std::string> session = sessionOf(first);
  ASSERT_TRUE(session);
  // The issued id has the lowercase hex layout of a version-4 UUID.
  EXPECT_TRUE(std::regex_match(*session, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
      << *session;
  EXPECT_TRUE(mcp_.handler().hasOpenSession(*session));
  // A second initialize gets a different id.
  EXPECT_NE(sessionOf(send("POST", "/mcp", {}, initializeBody)), session);

  // A batch holding an initialize is no initialize.
  const std::string batch = send("POST", "/mcp", {}, "[" + initializeBody + "]");
  // Only a lone initialize request opens a session; inside a batch it does not.
  EXPECT_EQ(sessionOf(batch), std::nullopt);

  // Only the first 64 characters name a session.
  EXPECT_EQ(send("POST", "/mcp", {{"Mcp-Session-Id", *session + std::string(40, 'z')}}, pingBody),
            errorResponse("404 Not Found", "unknown session"));
  // A request naming a live session gets the same id echoed back in its response.
  const std::string ping = send("POST", "/mcp", {{"Mcp-Session-Id", *session}}, pingBody);
  EXPECT_EQ(sessionOf(ping), session);
  EXPECT_EQ(bodyOf(ping), R"({"id":7,"jsonrpc":"2.0","result":{}})");
  EXPECT_EQ(send("POST", "/mcp", {{"Mcp-Session-Id", *session}}, R"({"jsonrpc":"2.0","method":"notifications/x"})"),
            emptyResponse("202 Accepted"));
  // A body that is no JSON is answered by the handler, in the session.
  const std::string unreadable = send("POST", "/mcp", {{"Mcp-Session-Id", *session}}, "{");
  // A parse failure inside a session is a JSON-RPC error in the body, not an HTTP refusal.
  EXPECT_EQ(json::parse(bodyOf(unreadable))["error"]["code"], -32700);

  // DELETE on a live session answers 204 and closes it; afterwards both DELETE and POST with that
  // id get 404.
  EXPECT_EQ(send("DELETE", "/mcp", {{"Mcp-Session-Id", *session}}), emptyResponse("204 No Content"));
  EXPECT_FALSE(mcp_.handler().hasOpenSession(*session));
  EXPECT_EQ(send("DELETE", "/mcp", {{"Mcp-Session-Id", *session}}), errorResponse("404 Not Found", "unknown session"));
  EXPECT_EQ(send("POST", "/mcp", {{"Mcp-Session-Id", *session}}, pingBody),
            errorResponse("404 Not Found", "unknown session"));
}

// With a limit of 2, pinging a makes it the most recently used, so opening c evicts b, the least
// recently used, instead of a.
TEST_F(MCPHandlerHTTPTest, UseRenewsASessionAgainstEviction) {
  mcp_.rebuild({.sessionLimit = 2});
  const std::string a = *sessionOf(send("POST", "/mcp", {}, initializeBody));
  const std::string b = *sessionOf(send("POST", "/mcp", {}, initializeBody));
  send("POST", "/mcp", {{"Mcp-Session-Id", a}}, pingBody);
  const std::string c = *sessionOf(send("POST", "/mcp", {}, initializeBody));
  EXPECT_TRUE(mcp_.handler().hasOpenSession(a));
  EXPECT_FALSE(mcp_.handler().hasOpenSession(b));
  EXPECT_TRUE(mcp_.handler().hasOpenSession(c));
}

}  // namespace
}  // namespace Kestrel::MCPHandlerHTTPTests
