#pragma once
// The live proxy's HTTP exchanges with the desktop application's loopback
// endpoint, over libcurl.
//
// libcurl is loaded with dlopen on the first exchange, not linked: linking it
// pulls in some thirty shared libraries and makes every start of the program
// about 13 ms slower, while most agent sessions never use live control. When
// it cannot be loaded every exchange comes back with status 0, as if nothing
// were listening.
//
// One exchange per call, each on its own handle, so calls may run on any
// number of threads at once. Requests go straight to the URL: no proxy
// whatever the environment says, no cookies, no redirects followed, nothing
// cached. An exchange fails (status 0) when no byte has moved for
// `idleTimeout`: while connecting, after the last byte of the request went
// out, and after the last byte of the answer came in. A slow answer that
// keeps arriving is waited for. The silence is checked at least once a
// second, so an exchange ends within about a second after its time-out. An
// answer that went silent, or whose head never ended, counts as none.

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "KestrelCore/MCP/LiveProxy.hpp"

namespace Kestrel {

class HTTPTransport {
 public:
  static constexpr std::string_view endpoint = "http://127.0.0.1:47821/mcp";
  static constexpr std::chrono::milliseconds defaultIdleTimeout = std::chrono::seconds(70);
  // A larger answer is dropped (status kept, body empty) so that a
  // misbehaving peer cannot exhaust memory.
  static constexpr std::size_t defaultMaxBodyBytes = 64 * 1024 * 1024;

  // The transport the live proxy is built over.
  static LiveProxy::Transport make(std::string url = std::string(endpoint),
                                   std::chrono::milliseconds idleTimeout = defaultIdleTimeout,
                                   std::size_t maxBodyBytes = defaultMaxBodyBytes);

  explicit HTTPTransport(std::string url = std::string(endpoint),
                         std::chrono::milliseconds idleTimeout = defaultIdleTimeout,
                         std::size_t maxBodyBytes = defaultMaxBodyBytes);

  // One exchange. The method is "POST" or "DELETE" (anything else, or a
  // session id holding a line break or NUL, is not sent: status 0). Never
  // throws.
  LiveProxy::Reply operator()(const LiveProxy::Request& request) const;

  // Whether libcurl could be loaded; loads it on the first call.
  static bool available();

 private:
  std::string url_;
  std::chrono::milliseconds idleTimeout_;
  std::size_t maxBodyBytes_;
};

}  // namespace Kestrel
