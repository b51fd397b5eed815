// Bytes a connection delivers to the loopback endpoint: read as a request
// and, once complete, answered with a whole HTTP response.

#include <string>

#include "FuzzTarget.hpp"
#include "KestrelCore/MCP/HTTPRequest.hpp"
#include "MCPFixture.hpp"

KESTREL_FUZZ_TARGET(MCPHTTP) {
  using namespace Kestrel;
  if (HTTPRequest::isOversized(data)) return;
  const auto request = HTTPRequest::parse(data);
  if (!request) return;
  auto& fixture = Fuzz::MCPFixture::shared();
  const std::string response = fixture.handler().handleHTTP(*request);
  if (response.rfind("HTTP/1.1 ", 0) != 0) Fuzz::fail("a response without a status line");
  const std::size_t head = response.find("\r\n\r\n");
  if (head == std::string::npos) Fuzz::fail("a response without the blank line after its head");
  fixture.checkReply(std::nullopt);
}
