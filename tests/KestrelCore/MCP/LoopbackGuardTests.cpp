#include "KestrelCore/MCP/LoopbackGuard.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace Kestrel::LoopbackGuardTests {
namespace {

using Value = std::optional<std::string>;

TEST(LoopbackGuard, HostMustBeLoopbackAtThePort) {
  const struct {
    Value host;
    bool allowed;
  } cases[] = {
      {"127.0.0.1:47821", true},
      {"localhost:47821", true},
      {"[::1]:47821", true},
      {"LOCALHOST:47821", true},
      {"LocalHost:47821", true},
      {std::nullopt, false},
      {"", false},
      {"127.0.0.1", false},
      {"localhost", false},
      {"[::1]", false},
      {"localhost:", false},
      {"localhost:47822", false},
      {"localhost:047821", false},
      {"localhost:47821:47821", false},
      {"::1:47821", false},
      {"127.0.0.2:47821", false},
      {"evil.example:47821", false},
      {"localhost.evil.example:47821", false},
      {"evil.example@localhost:47821", false},
      {" localhost:47821", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LoopbackGuard::allowsHost(c.host, 47821), c.allowed) << c.host.value_or("(absent)");
  }
}

TEST(LoopbackGuard, PortIsOneProcessWideSetting) {
  ASSERT_EQ(LoopbackGuard::port(), 47821);
  LoopbackGuard::setPort(50123);
  const int port = LoopbackGuard::port();
  LoopbackGuard::setPort(LoopbackGuard::defaultPort);
  EXPECT_EQ(port, 50123);
  EXPECT_TRUE(LoopbackGuard::allowsHost("localhost:50123", port));
  EXPECT_FALSE(LoopbackGuard::allowsHost("localhost:47821", port));
}

TEST(LoopbackGuard, OriginMustBeBareLoopbackWebOrigin) {
  const struct {
    Value origin;
    bool allowed;
  } cases[] = {
      {std::nullopt, true},  // not a web page
      {"http://localhost", true},
      {"http://localhost:3000", true},
      {"http://localhost:", true},
      {"https://127.0.0.1:8443", true},
      {"http://[::1]:5173", true},
      {"HTTP://LOCALHOST:3000", true},
      {"null", false},
      {"", false},
      {"http://localhost/", false},
      {"http://localhost:3000/", false},
      {"http://localhost/app", false},
      {"http://localhost?", false},
      {"http://localhost?x=1", false},
      {"http://localhost#top", false},
      {"http://user@localhost", false},
      {"http://user:secret@localhost", false},
      {"http://:@localhost", false},
      {"http://evil.example", false},
      {"http://localhost.evil.example", false},
      {"http://127.0.0.1.evil.example", false},
      {"http://evil.example#@localhost", false},
      {"http://[::2]", false},
      {"http://::1", false},
      {"http://localhost:99999", false},
      {"http://localhost ", false},
      {"http://", false},
      {"http:localhost", false},
      {"//localhost", false},
      {"localhost:3000", false},
      {"ws://localhost", false},
      {"file://localhost", false},
      {"chrome-extension://localhost", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LoopbackGuard::allowsOrigin(c.origin), c.allowed) << c.origin.value_or("(absent)");
  }
}

TEST(LoopbackGuard, ContentTypeMustBeJSON) {
  const struct {
    Value contentType;
    bool allowed;
  } cases[] = {
      {std::nullopt, true},
      {"application/json", true},
      {"Application/JSON", true},
      {"application/json; charset=utf-8", true},
      {" application/json ;charset=UTF-8", true},
      {";application/json", true},  // empty pieces are dropped
      {"", false},
      {" ", false},
      {";", false},
      {"text/plain", false},
      {"text/plain; application/json", false},
      {"application/jsonx", false},
      {"application/json-patch+json", false},
      {"application/x-www-form-urlencoded", false},
      {"multipart/form-data; boundary=x", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LoopbackGuard::allowsContentType(c.contentType), c.allowed) << c.contentType.value_or("(absent)");
  }
}

}  // namespace
}  // namespace Kestrel::LoopbackGuardTests
