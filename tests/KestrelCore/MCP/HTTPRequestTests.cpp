/*
 * Tests for HTTPRequest's static helpers. decimalInteger is a strict signed parser. parse turns
 * raw bytes into a method, a path, lower-cased header names and a body cut to Content-Length.
 * isOversized checks the same bytes against the head and body limits, and response builds a whole
 * HTTP/1.1 reply. parse returns nullopt until the CRLF blank line and every declared body byte
 * have arrived, so a caller can hand it the growing buffer after each read. Several cases pin down
 * that parse and isOversized read Content-Length the same way.
 */
#include "KestrelCore/MCP/HTTPRequest.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

namespace Kestrel::HTTPRequestTests {
namespace {

using namespace std::string_literals;

// Boundary cases are built from the class's own limits, so they stay at the edge whatever the
// limits are set to.
constexpr std::size_t headLimit = HTTPRequest::maxHeadBytes;
constexpr std::size_t bodyLimit = HTTPRequest::maxBodyBytes;

// decimalInteger accepts at most one leading sign followed by ASCII digits and nothing else. Empty
// input, a lone sign, whitespace, a decimal point, an exponent or a hex prefix all give nullopt,
// as does any value outside int64 rather than a wrapped one.
TEST(HTTPRequest, DecimalIntegerTakesSignAndDigitsOnlyAndNeverWraps) {
  constexpr auto max = std::numeric_limits<std::int64_t>::max();
  constexpr auto min = std::numeric_limits<std::int64_t>::min();
  // Each text paired with the value it must give; nullopt means the text is refused.
  const struct {
    std::string text;
    std::optional<std::int64_t> value;
  } cases[] = {
      {"0", 0},
      {"007", 7},
      {"+12", 12},
      {"-12", -12},
      {"-0", 0},
      {"9223372036854775807", max},
      {"-9223372036854775808", min},
      {"9223372036854775808", std::nullopt},    // one past the largest
      {"-9223372036854775809", std::nullopt},
      {"18446744073709551619", std::nullopt},   // 3 after wrapping 64 bits
      {"99999999999999999999999", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"+-1", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"1.0", std::nullopt},
      {"1e3", std::nullopt},
      {"0x10", std::nullopt},
      {"\u0663", std::nullopt},  // an Arabic-Indic three
  };
  // Quoting the text in the failure message makes leading or trailing spaces visible.
  for (const auto& c : cases) EXPECT_EQ(HTTPRequest::decimalInteger(c.text), c.value) << '"' << c.text << '"';
}

// parse keeps the method's case as sent and lower-cases header names. It trims spaces and tabs
// around values, keeps the last of two same-named headers, skips a line without a colon, and cuts
// the body to the declared length.
TEST(HTTPRequest, ParsesRequestLineHeadersAndBody) {
  // The body sent is 14 bytes but Content-Length says 5, so only the first 5 belong to the
  // request.
  const std::string bytes =
      "Post /mcp?x=1 HTTP/1.1\r\n"
      "HOST: \t localhost:47821  \r\n"
      "X-Twice: first\r\n"
      "x-twice: second\r\n"
      "a line without a colon\r\n"
      "Spaced : kept apart\r\n"
      "Empty:\r\n"
      "Origin: a\nContent-Type: b\r\n"  // a bare LF does not end the line
      "Content-Length: 5\r\n"
      "\r\n"
      "hello and more";
  const std::optional<HTTPRequest> request = HTTPRequest::parse(bytes);
  ASSERT_TRUE(request);
  EXPECT_EQ(request->method, "Post");
  EXPECT_EQ(request->path, "/mcp?x=1");
  // The name "spaced " keeps its trailing space because only values are trimmed. The Origin value
  // swallows the text after the bare LF, since only CRLF ends a line.
  const std::map<std::string, std::string> headers = {
      {"host", "localhost:47821"}, {"x-twice", "second"}, {"spaced ", "kept apart"}, {"empty", ""},
      {"origin", "a\nContent-Type: b"}, {"content-length", "5"},
  };
  EXPECT_EQ(request->headers, headers);
  // The 9 bytes past the declared length are dropped without making the parse fail.
  EXPECT_EQ(request->body, "hello");
}

// Each input lacks something: no CRLF blank line, no path word, a tab where a space must separate,
// an empty first line, or one body byte short.
TEST(HTTPRequest, ParseYieldsNothingUntilTheRequestIsComplete) {
  for (const std::string& bytes : {
           "GET /mcp HTTP/1.1\r\nHost: localhost:47821\r\n"s,
           "GET /mcp HTTP/1.1\nHost: localhost:47821\n\n"s,  // bare line feeds never end the head
           "GET\r\n\r\n"s,
           "   GET   \r\n\r\n"s,
           "GET\t/mcp\r\n\r\n"s,  // only spaces separate the words
           "\r\n\r\nGET /mcp HTTP/1.1\r\n\r\n"s,
           "POST /mcp HTTP/1.1\r\nContent-Length: 5\r\n\r\nhell"s,
       }) {
    EXPECT_FALSE(HTTPRequest::parse(bytes)) << bytes;
  }
  // The same bytes as the last loop case; adding the fifth body byte makes parse succeed, so
  // retrying on a longer buffer is enough.
  const std::string partial = "POST /mcp HTTP/1.1\r\nContent-Length: 5\r\n\r\nhell";
  const std::optional<HTTPRequest> whole = HTTPRequest::parse(partial + "o");
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->body, "hello");
}

// The request line is split on runs of spaces: the first word is the method and the second the
// path. The version and any further words are ignored, and with no Content-Length the body is
// empty.
TEST(HTTPRequest, RequestLineNeedsOnlyMethodAndPath) {
  for (const std::string& line : {"GET /mcp"s, "GET   /mcp  HTTP/1.1 trailing words"s}) {
    const std::optional<HTTPRequest> request = HTTPRequest::parse(line + "\r\n\r\n");
    ASSERT_TRUE(request) << line;
    EXPECT_EQ(request->method, "GET");
    EXPECT_EQ(request->path, "/mcp");
    EXPECT_TRUE(request->headers.empty());
    EXPECT_EQ(request->body, "");
  }
}

// The host stops reading whatever isOversized refuses, so both readings of
// Content-Length must agree: a value parse treats as no body is one that
// isOversized refuses, unless it is a plain zero.
TEST(HTTPRequest, ContentLengthReadsTheSameForParseAndSizeCheck) {
  // For each Content-Length value: the body parse must yield, and whether isOversized must refuse.
  const struct {
    std::string value;
    std::string body;
    bool oversized;
  } cases[] = {
      {"3", "abc", false},
      {"+3", "abc", false},
      {"\t3 ", "abc", false},
      {"2", "ab", false},
      {"0", "", false},
      {"-0", "", false},
      {"-3", "", true},
      {"three", "", true},
      {"", "", true},
      {"3 3", "", true},
      {"3.0", "", true},
      {"18446744073709551619", "", true},  // wraps to 3 in 64 bits
      {"99999999999999999999", "", true},
  };
  for (const auto& c : cases) {
    // Three body bytes are always sent, so any value read as 3 would show up as body "abc".
    const std::string bytes = "POST /mcp HTTP/1.1\r\nContent-Length: " + c.value + "\r\n\r\nabc";
    SCOPED_TRACE('"' + c.value + '"');
    const std::optional<HTTPRequest> request = HTTPRequest::parse(bytes);
    // A bad length never fails the parse; it only leaves the body empty.
    ASSERT_TRUE(request);
    EXPECT_EQ(request->body, c.body);
    EXPECT_EQ(HTTPRequest::isOversized(bytes), c.oversized);
  }
}

TEST(HTTPRequest, RepeatedContentLength) {
  // parse keeps the last value; the size check refuses when any line is out
  // of bounds, so a later small value cannot hide an earlier bad one.
  const std::string bytes = "POST /mcp HTTP/1.1\r\nContent-Length: 5000000\r\ncontent-length: 3\r\n\r\nabc";
  // The later value of 3 is the one parse uses, giving body "abc".
  const std::optional<HTTPRequest> request = HTTPRequest::parse(bytes);
  ASSERT_TRUE(request);
  EXPECT_EQ(request->body, "abc");
  // 5000000 is above bodyLimit, and the earlier line is still counted.
  EXPECT_TRUE(HTTPRequest::isOversized(bytes));
  // A name with a space before the colon is another header to both.
  const std::string spaced = "POST /mcp HTTP/1.1\r\nContent-Length : 5000000\r\n\r\n";
  // "content-length " with its trailing space is a different header name, so no body limit applies
  // and parse reads no body.
  EXPECT_FALSE(HTTPRequest::isOversized(spaced));
  ASSERT_TRUE(HTTPRequest::parse(spaced));
  EXPECT_EQ(HTTPRequest::parse(spaced)->body, "");
}

// Invalid UTF-8 bytes in the path, a header name and a header value each become U+FFFD. The body
// bytes, including a zero byte, come back unchanged.
TEST(HTTPRequest, InvalidUTF8IsReplacedInTheHeadButTheBodyIsKept) {
  // The s suffix keeps the embedded zero byte; a plain literal would end the string at it.
  const std::string body = "\xff\x00\xfe"s;
  const std::string bytes = "POST /m\xc3 HTTP/1.1\r\nX-N\xe9me: v\xff\r\nContent-Length: 3\r\n\r\n"s + body;
  const std::optional<HTTPRequest> request = HTTPRequest::parse(bytes);
  ASSERT_TRUE(request);
  EXPECT_EQ(request->path, "/m\uFFFD");
  // Replacement happens before lower-casing, so "X-N" becomes "x-n" while the replaced byte stays
  // U+FFFD.
  EXPECT_EQ(request->headers.at("x-n\uFFFDme"), "v\uFFFD");
  EXPECT_EQ(request->body, body);
  EXPECT_FALSE(HTTPRequest::isOversized(bytes));
}

// The head may be exactly headLimit bytes, and the CRLF CRLF ending it is not counted. A declared
// length over bodyLimit is refused before any body arrives. Without a declaration the received
// body bytes are what counts, and bytes beyond a declared length are measured against bodyLimit,
// not against the declaration.
TEST(HTTPRequest, SizeLimitsAtTheirBoundaries) {
  // "GET /" is 5 bytes, so headLimit − 5 letters make the buffer exactly headLimit long.
  const std::string headAtLimit = "GET /" + std::string(headLimit - 5, 'a');
  ASSERT_EQ(headAtLimit.size(), headLimit);
  const std::string lengthHead = "POST /mcp HTTP/1.1\r\nContent-Length: ";
  const struct {
    const char* name;
    std::string bytes;
    bool oversized;
  } cases[] = {
      {"no blank line yet, at the head limit", headAtLimit, false},
      {"no blank line yet, one byte over", headAtLimit + "a", true},
      {"head at the limit", headAtLimit + "\r\n\r\n", false},
      {"head one byte over", headAtLimit + "a\r\n\r\n", true},
      {"declared body at the limit", lengthHead + std::to_string(bodyLimit) + "\r\n\r\n", false},
      {"declared body one over, nothing sent yet", lengthHead + std::to_string(bodyLimit + 1) + "\r\n\r\n", true},
      {"declared in capitals", "POST / HTTP/1.1\r\nCONTENT-LENGTH: 1048577\r\n\r\n", true},
      {"received body at the limit, none declared", "POST / HTTP/1.1\r\n\r\n" + std::string(bodyLimit, 'x'), false},
      {"received body one over, none declared", "POST / HTTP/1.1\r\n\r\n" + std::string(bodyLimit + 1, 'x'), true},
      {"received more than declared, within the limit", lengthHead + "1\r\n\r\n" + std::string(bodyLimit, 'x'), false},
  };
  // The case name is printed on failure, since the byte strings are too long to read.
  for (const auto& c : cases) EXPECT_EQ(HTTPRequest::isOversized(c.bytes), c.oversized) << c.name;
}

// A body of exactly bodyLimit bytes passes the size check and parse returns all of it.
TEST(HTTPRequest, BodyAtTheLimitParsesWhole) {
  const std::string body(bodyLimit, 'x');
  const std::string bytes = "POST /mcp HTTP/1.1\r\nContent-Length: " + std::to_string(bodyLimit) + "\r\n\r\n" + body;
  EXPECT_FALSE(HTTPRequest::isOversized(bytes));
  const std::optional<HTTPRequest> request = HTTPRequest::parse(bytes);
  ASSERT_TRUE(request);
  EXPECT_EQ(request->body, body);
}

// The reply has a status line, then Content-Type, Content-Length and Connection: close, then the
// extra headers in the order passed. "A-Later-Header" after "Mcp-Session-Id" shows they are not
// sorted.
TEST(HTTPRequest, ResponseBytes) {
  EXPECT_EQ(HTTPRequest::response(200, "{\"a\":1}", "application/json",
                                  {{"Mcp-Session-Id", "abc"}, {"A-Later-Header", "z"}}),
            "HTTP/1.1 200 OK\r\n"
            "Content-Type: application/json\r\n"
            "Content-Length: 7\r\n"
            "Connection: close\r\n"
            "Mcp-Session-Id: abc\r\n"
            "A-Later-Header: z\r\n"
            "\r\n"
            "{\"a\":1}");
  // The length counts bytes, a zero byte and a two-byte letter included.
  EXPECT_EQ(HTTPRequest::response(204, "", "application/json"),
            "HTTP/1.1 204 No Content\r\nContent-Type: application/json\r\nContent-Length: 0\r\n"
            "Connection: close\r\n\r\n");
  // The s suffix keeps the zero byte in the body, so its length is 4.
  const std::string body = "\xc3\xa9\0!"s;
  EXPECT_EQ(HTTPRequest::response(413, body, "text/plain"),
            "HTTP/1.1 413 Payload Too Large\r\nContent-Type: text/plain\r\nContent-Length: 4\r\n"
            "Connection: close\r\n\r\n" +
                body);
}

// Known statuses get their reason phrase. The 418 and 500 rows show that any status outside the
// table falls back to "OK".
TEST(HTTPRequest, StatusLineReasonPhrases) {
  const struct {
    int status;
    const char* line;
  } cases[] = {
      {200, "HTTP/1.1 200 OK\r\n"},
      {202, "HTTP/1.1 202 Accepted\r\n"},
      {204, "HTTP/1.1 204 No Content\r\n"},
      {400, "HTTP/1.1 400 Bad Request\r\n"},
      {403, "HTTP/1.1 403 Forbidden\r\n"},
      {404, "HTTP/1.1 404 Not Found\r\n"},
      {405, "HTTP/1.1 405 Method Not Allowed\r\n"},
      {413, "HTTP/1.1 413 Payload Too Large\r\n"},
      {415, "HTTP/1.1 415 Unsupported Media Type\r\n"},
      {421, "HTTP/1.1 421 Misdirected Request\r\n"},
      {418, "HTTP/1.1 418 OK\r\n"},
      {500, "HTTP/1.1 500 OK\r\n"},
  };
  for (const auto& c : cases) {
    // Only the status line is compared, so the rest of the reply does not matter here.
    EXPECT_TRUE(HTTPRequest::response(c.status, "", "application/json").starts_with(c.line)) << c.status;
  }
}

}  // namespace
}  // namespace Kestrel::HTTPRequestTests
