#pragma once
// The MCP server proper: turns one incoming JSON-RPC 2.0 message (a request,
// a notification or a batch) into the bytes of one reply, or into nothing.
// The stdio program calls it for every input line with no session; the
// desktop application's loopback endpoint calls it for every POST body with
// that request's MCP session id.
//
// Live control is added with the live tools.
//
// Threads: `handle` may run on many threads at once. The hooks are plain
// fields read without a lock, so the host sets them (and `sessionLimit`)
// before the handler serves requests. The per-session state lives behind one
// lock that is never held while a hook or the store is called.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "KestrelCore/MCP/MCPActivity.hpp"
#include "KestrelCore/TicketStore/Locked.hpp"
#include "KestrelProtocol/Support/Date.hpp"

namespace kestrel {

class TicketStore;

class MCPHandler final {
 public:
  // The protocol versions answered as asked; the first is also the answer to
  // a missing or unsupported one.
  static constexpr std::array<std::string_view, 4> supportedVersions{"2025-11-25", "2025-06-18", "2025-03-26",
                                                                     "2024-11-05"};
  static constexpr std::size_t maxBatch = 16;
  // The longest client name kept per session, in user-perceived characters.
  static constexpr std::size_t clientNameLimit = 60;

  // `store` must outlive the handler.
  MCPHandler(TicketStore& store, std::string serverName, std::string serverVersion, std::string toolPrefix);
  MCPHandler(const MCPHandler&) = delete;
  MCPHandler& operator=(const MCPHandler&) = delete;

  // The reply to one message, or none when no reply is due. Never throws.
  std::optional<std::string> handle(std::string_view bytes, const std::optional<std::string>& session);

  // Forgets an HTTP session: its client name and its place among the open
  // sessions.
  void endSession(const std::string& session);

  // The client name recorded for a session (none: the stdio key), cut to
  // `clientNameLimit`.
  std::optional<std::string> clientName(const std::optional<std::string>& session) const;
  bool hasOpenSession(const std::string& session) const;
  std::size_t openSessionCount() const;

  TicketStore& store() const noexcept { return store_; }
  const std::string& serverName() const noexcept { return serverName_; }
  const std::string& serverVersion() const noexcept { return serverVersion_; }
  const std::string& toolPrefix() const noexcept { return toolPrefix_; }

  // Hooks, all optional. Set before serving.

  // Told after a tool call marked a ticket done: ticket id, summary.
  std::function<void(const std::string&, const std::optional<std::string>&)> onMarkDone;
  // When set, live tools are handed on through it (tool name, arguments
  // object, client name) and its result object is the tool's answer.
  std::function<nlohmann::json(const std::string&, const nlohmann::json&, const std::optional<std::string>&)>
      forwardLive;
  // The phones that can be driven now, as a JSON array of device objects in
  // the order "quibo/devices" returns them. A value that is not an array
  // counts as no phones.
  std::function<nlohmann::json()> liveDevices;
  // The clips waiting for review on the Mac; only their number is used.
  std::function<std::vector<Date>()> pendingClips;
  // Receives activity reports on the thread that handled the request, with no
  // lock held; may be called from several threads at once.
  std::function<void(const MCPActivity&)> onActivity;

  // How many HTTP sessions are remembered; below 1 counts as 1. The least
  // recently used ones are forgotten first.
  std::int64_t sessionLimit = 512;

 private:
  struct State {
    std::unordered_map<std::string, std::string> clientNames;  // "" is the stdio key
    std::unordered_map<std::string, std::uint64_t> openSessions;
    std::map<std::uint64_t, std::string> sessionsByTick;  // oldest first; ticks never repeat
    std::uint64_t sessionClock = 0;
  };

  std::optional<nlohmann::json> respond(const nlohmann::json& request, const std::optional<std::string>& session);
  nlohmann::json initialize(const nlohmann::json& params, const std::optional<std::string>& session);
  nlohmann::json toolsCall(const nlohmann::json& params, const std::optional<std::string>& session);
  nlohmann::json promptsGet(const nlohmann::json& id, const nlohmann::json& params,
                            const std::optional<std::string>& session);
  nlohmann::json devices() const;
  nlohmann::json resourcesList() const;
  nlohmann::json resourcesRead(const nlohmann::json& id, const nlohmann::json& params) const;

  // The tool result for one "tools/call"; never throws.
  nlohmann::json callTool(const std::string& name, const nlohmann::json& arguments,
                          const std::optional<std::string>& session);

  void beginSession(const std::string& session);
  // Gives the session a new tick and returns the sessions evicted to stay
  // within the limit, oldest first. The caller holds the state lock.
  std::vector<std::string> registerSession(State& state, const std::string& session) const;
  // The caller holds the state lock.
  static std::optional<std::string> clientName(const State& state, const std::optional<std::string>& session);
  // The client word of the session's recorded name, for activity reports.
  std::optional<std::string> clientWordFor(const std::optional<std::string>& session) const;
  void report(const MCPActivity& activity) const;

  static nlohmann::json resultEnvelope(const nlohmann::json& id, nlohmann::json result);
  static nlohmann::json errorEnvelope(const nlohmann::json& id, std::int64_t code, std::string message);
  std::string instructions() const;

  TicketStore& store_;
  std::string serverName_;
  std::string serverVersion_;
  std::string toolPrefix_;
  mutable Locked<State> state_;
};

}  // namespace kestrel
