#pragma once
// The stdio program's client of the desktop application's loopback MCP
// endpoint. It keeps one MCP session with the application, hands live tool
// calls on as "tools/call" requests, asks which phones the application can
// drive, and ends the session at shut-down. Every way a forwarded call can
// fail comes back as a tool result holding one sentence, never as a JSON-RPC
// error, so the agent always learns what to do next.
//
// Threads: `call`, `devices` and `close` may run on several threads at once.
// One lock guards the session id and the id counter; it is held across the
// whole opening of a session (so at most one initialize is in flight and
// every waiting call reuses the session just opened) but never across a
// "tools/call" exchange, so several calls can be in flight in one session.

#include <cstdint>
#include <functional>
#include <mutex>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Kestrel {

struct LiveDevice;

class LiveProxy final {
 public:
  struct Request {
    std::string method;  // "POST" or "DELETE"
    std::string body;    // empty for DELETE
    std::optional<std::string> session;  // sent as "Mcp-Session-Id" when present
  };
  struct Reply {
    int status = 0;  // 0: no HTTP answer arrived at all
    std::string body;
    std::optional<std::string> session;  // the "Mcp-Session-Id" response header
  };
  // Performs one HTTP exchange with the endpoint and blocks until it ends.
  // Called from any thread. An exception out of it counts as no answer.
  using Transport = std::function<Reply(const Request&)>;

  static constexpr std::string_view defaultClientName = "quibo-mcp";
  static constexpr std::string_view protocolVersion = "2025-11-25";
  static constexpr std::string_view initializedNotification =
      R"({"jsonrpc":"2.0","method":"notifications/initialized"})";

  static constexpr std::string_view notRunningText =
      "QUIBO isn't running on this Mac, so live control isn't available. Ask the developer to open QUIBO, then "
      "call this tool again.";
  static constexpr std::string_view unreadableCallText = "QUIBO couldn't read that call.";
  static constexpr std::string_view refusedText = "QUIBO refused that call.";
  static constexpr std::string_view unreadableAnswerText = "QUIBO's app sent an answer this bridge couldn't read.";

  explicit LiveProxy(Transport transport);
  LiveProxy(const LiveProxy&) = delete;
  LiveProxy& operator=(const LiveProxy&) = delete;

  // Forwards one live tool call (tool name, arguments object, the agent's
  // client name) and returns the MCP tool result to answer the agent with:
  // the application's own result object or a failure result. Blocks for the
  // whole exchange. Never throws.
  nlohmann::json call(const std::string& name, const nlohmann::json& arguments,
                      const std::optional<std::string>& client);

  // The phones the application reports, in its order; empty on any failure.
  // Sent without a session and without taking the lock. Never throws.
  std::vector<LiveDevice> devices();

  // Forgets the session and, when one was open, tells the application to end
  // it. Later calls would open a new one.
  void close();

  // Internal to the proxy (public for tests): the open session id, opening
  // one (initialize, then the initialized notification) when there is none.
  // None when the application gave no session.
  std::optional<std::string> openSession(const std::optional<std::string>& client);

  // {"content": [{"type": "text", "text": text}], "isError": true}.
  static nlohmann::json toolResult(std::string text);

 private:
  Reply exchange(std::string method, std::string body, std::optional<std::string> session) const noexcept;

  const Transport transport_;
  std::mutex lock_;
  std::optional<std::string> session_;
  // The last JSON-RPC id used; the first forwarded call takes 2 because
  // initialize uses 1.
  std::int64_t nextID_ = 1;
};

}  // namespace Kestrel
