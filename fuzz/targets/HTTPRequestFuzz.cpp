// The loopback endpoint's request reader on whatever a connection delivers.

#include "FuzzTarget.hpp"
#include "KestrelCore/MCP/HTTPRequest.hpp"

KESTREL_FUZZ_TARGET(HTTPRequest) {
  using Kestrel::HTTPRequest;
  (void)HTTPRequest::isOversized(data);
  const auto request = HTTPRequest::parse(data);
  if (!request) return;
  if (request->body.size() > HTTPRequest::maxBodyBytes) Kestrel::Fuzz::fail("a body over the limit was accepted");
  for (const auto& [name, value] : request->headers) {
    for (char c : name) {
      if (c >= 'A' && c <= 'Z') Kestrel::Fuzz::fail("a header name is not lower-cased");
    }
  }
  // Reading the same bytes again gives the same request.
  const auto again = HTTPRequest::parse(data);
  if (!again || again->method != request->method || again->path != request->path || again->body != request->body ||
      again->headers != request->headers) {
    Kestrel::Fuzz::fail("parsing is not deterministic");
  }
}
