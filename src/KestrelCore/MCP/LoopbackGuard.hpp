#pragma once
// The checks that keep the loopback endpoint to local callers: a web page
// elsewhere can make a browser send requests to 127.0.0.1, so the Host must
// name a loopback address at the endpoint's own port (against DNS
// rebinding), an Origin must be a loopback web origin, and a body must be
// JSON (a page cannot send that without a CORS preflight).

#include <optional>
#include <set>
#include <string>

namespace Kestrel::LoopbackGuard {

inline constexpr int defaultPort = 47821;

// The port the Host header must name. One value for the process; the host
// may change it at any time, and later checks use the new value.
int port() noexcept;
void setPort(int port) noexcept;

// "127.0.0.1", "localhost" and "[::1]".
const std::set<std::string>& allowedHosts();

// The Host value, lower-cased, is an allowed host, ":" and `port`. Absent or
// without a port: refused.
bool allowsHost(const std::optional<std::string>& host, int port);
// Absent (a client that is no web page) is allowed; otherwise only a bare
// http or https origin on a loopback host, at any port.
bool allowsOrigin(const std::optional<std::string>& origin);
// Absent is allowed; otherwise the media type must be "application/json",
// whatever parameters follow it.
bool allowsContentType(const std::optional<std::string>& contentType);

}  // namespace Kestrel::LoopbackGuard
