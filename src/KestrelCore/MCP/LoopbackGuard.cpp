#include "KestrelCore/MCP/LoopbackGuard.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <string_view>

#include "KestrelProtocol/Support/URLComponents.hpp"
#include "KestrelProtocol/Support/UnicodeText.hpp"

namespace Kestrel::LoopbackGuard {
namespace {

std::atomic<int> currentPort{defaultPort};

// URL readers differ on whether an IPv6 host keeps its brackets, so both
// spellings of the loopback address are accepted.
constexpr std::array<std::string_view, 4> originHosts = {"127.0.0.1", "localhost", "::1", "[::1]"};

}  // namespace

int port() noexcept { return currentPort.load(std::memory_order_relaxed); }

void setPort(int port) noexcept { currentPort.store(port, std::memory_order_relaxed); }

const std::set<std::string>& allowedHosts() {
  static const std::set<std::string> hosts = {"127.0.0.1", "localhost", "[::1]"};
  return hosts;
}

bool allowsHost(const std::optional<std::string>& host, int port) {
  if (!host) return false;
  const std::string lowered = UnicodeText::lowercased(*host);
  // Appended rather than concatenated: g++ 12 misreads `":" + to_string(...)`
  // in optimised builds as an overlapping copy and warns.
  std::string suffix(1, ':');
  suffix += std::to_string(port);
  if (!lowered.ends_with(suffix)) return false;
  return allowedHosts().contains(lowered.substr(0, lowered.size() - suffix.size()));
}

bool allowsOrigin(const std::optional<std::string>& origin) {
  if (!origin) return true;
  const std::optional<URLComponents> url = URLComponents::parse(UnicodeText::lowercased(*origin));
  if (!url) return false;
  if (url->scheme != "http" && url->scheme != "https") return false;
  if (!url->host || url->user || url->password) return false;
  if (!url->path.empty() || url->query || url->fragment) return false;
  return std::find(originHosts.begin(), originHosts.end(), *url->host) != originHosts.end();
}

bool allowsContentType(const std::optional<std::string>& contentType) {
  if (!contentType) return true;
  const std::string lowered = UnicodeText::lowercased(*contentType);
  // The media type is the first piece that is not empty; the parameters after
  // it do not matter.
  std::string_view rest = lowered;
  while (true) {
    const std::size_t semicolon = rest.find(';');
    const std::string_view piece = rest.substr(0, semicolon);
    if (!piece.empty()) return UnicodeText::trimmedWhiteSpace(piece) == "application/json";
    if (semicolon == std::string_view::npos) return false;
    rest = rest.substr(semicolon + 1);
  }
}

}  // namespace Kestrel::LoopbackGuard
