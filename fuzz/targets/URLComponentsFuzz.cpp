// URLs from network records and agents, taken apart and put back together.

#include <string>

#include "FuzzTarget.hpp"
#include "KestrelProtocol/Support/URLComponents.hpp"

KESTREL_FUZZ_TARGET(URLComponents) {
  using Kestrel::URLComponents;
  const auto url = URLComponents::parse(data);
  if (!url) return;
  // The first rebuild may differ from the input bytes; only rebuilding the rebuilt text must give
  // the same string again.
  const std::string text = url->string();
  const auto again = URLComponents::parse(text);
  if (!again) Kestrel::Fuzz::fail("a rebuilt URL does not parse");
  if (again->string() != text) Kestrel::Fuzz::fail("rebuilding is not stable");
  URLComponents copy = *url;
  // Re-encoded query items need only parse again, not reproduce the earlier text.
  copy.setQueryItems(url->queryItems());
  if (!URLComponents::parse(copy.string())) Kestrel::Fuzz::fail("a URL with re-encoded query items does not parse");
}
