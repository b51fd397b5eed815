#pragma once
// The MCP server proper: turns one incoming JSON-RPC 2.0 message (a request,
// a notification or a batch) into the bytes of one reply, or into nothing.
// The stdio program calls it for every input line with no session; the
// desktop application's loopback endpoint calls it for every POST body with
// that request's MCP session id.
//
// Tools are rows of one table (ToolCatalogue.hpp): the catalogue, the name
// sets and the dispatch all come from it, and a tool's own function answers
// its calls (TicketTools.hpp, LiveTools.hpp).
//
// Live tools either go on whole to the desktop application (`forwardLive`,
// this program's setting) or are targeted, approved and run here through the
// host's hooks (the desktop application's setting).
//
// Threads: `handle` may run on many threads at once. The host gives its
// settings and hooks once, at construction, and they never change, so every
// thread reads them without a lock; only live control can be switched off
// and on later. The per-session state lives behind one lock that is never
// held while a hook or the store is called.

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "KestrelCore/MCP/HTTPRequest.hpp"
#include "KestrelCore/MCP/LiveAccess.hpp"
#include "KestrelCore/MCP/MCPActivity.hpp"
#include "KestrelCore/TicketStore/TicketIndexer.hpp"
#include "KestrelProtocol/Model/LiveCommand.hpp"
#include "KestrelProtocol/Support/Date.hpp"
#include "KestrelProtocol/Support/Locked.hpp"

namespace Kestrel {

class TicketStore;
struct LiveDevice;

class MCPHandler final {
 public:
  // The protocol versions answered as asked; the first is also the answer to
  // a missing or unsupported one.
  static constexpr std::array<std::string_view, 4> supportedVersions{"2025-11-25", "2025-06-18", "2025-03-26",
                                                                     "2024-11-05"};
  static constexpr std::size_t maxBatch = 16;
  // The longest client name kept per session, in user-perceived characters.
  static constexpr std::size_t clientNameLimit = 60;

  using LiveHook = std::function<std::optional<LiveResult>(const LiveCommand&)>;
  using LiveOnHook = std::function<std::optional<LiveResult>(const LiveCommand&, const std::string&)>;
  using ForwardHook =
      std::function<nlohmann::json(const std::string&, const nlohmann::json&, const std::optional<std::string>&)>;

  // What the host gives the handler, once. Every hook is optional.
  struct Setup {
    // The user's home folder. get_code reads no project source without it,
    // and none under it that would open the whole home folder.
    std::filesystem::path home;
    // How many HTTP sessions are remembered; below 1 counts as 1. The least
    // recently used ones are forgotten first.
    std::int64_t sessionLimit = 512;
    // The longest a live tool waits for the developer's answer, in seconds.
    double approvalWait = 20.0;

    // Told after a tool call marked a ticket done: ticket id, summary.
    std::function<void(const std::string&, const std::optional<std::string>&)> onMarkDone;
    // Runs one live command on the phone the host drives; none when the
    // phone gave no answer. Without it live control is off.
    LiveHook live;
    // The host's approval of live control per session.
    std::shared_ptr<LiveAccess> access;
    // The app live control would drive now, as the host sees it; used when no
    // phone was chosen from `liveDevices`.
    std::function<std::optional<LiveAccess::Target>()> liveTarget;
    // The phones that can be driven now, in the host's order.
    std::function<std::vector<LiveDevice>()> liveDevices;
    // Runs one live command on the phone with the given connection id.
    LiveOnHook liveOn;
    // When set, live tools are handed on through it (tool name, arguments
    // object, client name) and its result object is the tool's answer.
    ForwardHook forwardLive;
    // The clips waiting for review on the Mac; only their number is used.
    std::function<std::vector<Date>()> pendingClips;
    // Receives activity reports on the thread that handled the request, with
    // no lock held; may be called from several threads at once.
    std::function<void(const MCPActivity&)> onActivity;
  };

  // `store` must outlive the handler.
  MCPHandler(TicketStore& store, std::string serverName, std::string serverVersion, std::string toolPrefix);
  MCPHandler(TicketStore& store, std::string serverName, std::string serverVersion, std::string toolPrefix,
             Setup setup);
  MCPHandler(const MCPHandler&) = delete;
  MCPHandler& operator=(const MCPHandler&) = delete;

  // The reply to one message, or none when no reply is due. Never throws.
  std::optional<std::string> handle(std::string_view bytes, const std::optional<std::string>& session);

  // The complete response to one request of the loopback endpoint: the
  // loopback checks, then MCP sessions keyed by "Mcp-Session-Id". Never
  // throws.
  std::string handleHTTP(const HTTPRequest& request);

  // Forgets an HTTP session: its client name and its place among the open
  // sessions; then ends its live-control session in `access`.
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
  const Setup& setup() const noexcept { return setup_; }

  // Live control runs while the handler has a `live` hook and the host has
  // not switched it off. Switching it off also forgets every live-control
  // session, open question and take-over hold in `access` (the always-allow
  // list stays); switching it on again restores the `live` hook.
  void setLiveControl(bool on);
  bool liveControl() const noexcept;

  // The sentence about clips waiting in Clip Review; none when none wait.
  std::optional<std::string> clipNotice() const;
  // Hands an activity report to the host, when it listens.
  void report(const MCPActivity& activity) const;

  // How many list lines are kept; the cache is emptied whole at this size.
  static constexpr std::size_t listingLimit = 256;
  // One line per id: id, status, place and note, or "(unreadable)".
  std::vector<std::string> listingLines(const std::vector<std::string>& ids) const;
  // (place, note) of a ticket, from the cache while its ticket.json keeps
  // its stamp; none when the ticket cannot be read.
  std::optional<std::pair<std::string, std::string>> listingEntry(const std::string& id) const;
  std::size_t listingCacheSize() const;

 private:
  struct Listing {
    TicketIndexer::Stamp stamp;
    std::string place;
    std::string note;
  };
  struct State {
    std::unordered_map<std::string, std::string> clientNames;  // "" is the stdio key
    std::unordered_map<std::string, std::uint64_t> openSessions;
    std::map<std::uint64_t, std::string> sessionsByTick;  // oldest first; ticks never repeat
    std::uint64_t sessionClock = 0;
  };

  std::optional<nlohmann::json> respond(const nlohmann::json& request, const std::optional<std::string>& session);
  nlohmann::json dispatch(const nlohmann::json& id, const std::string& method, const nlohmann::json& params,
                          const std::optional<std::string>& session);
  nlohmann::json initialize(const nlohmann::json& params, const std::optional<std::string>& session);
  nlohmann::json toolsCall(const nlohmann::json& params, const std::optional<std::string>& session);
  nlohmann::json promptsGet(const nlohmann::json& id, const nlohmann::json& params,
                            const std::optional<std::string>& session);
  nlohmann::json devices() const;
  nlohmann::json resourcesList() const;
  nlohmann::json resourcesRead(const nlohmann::json& id, const nlohmann::json& params) const;

  // The tool result for one "tools/call"; never throws. A failure no tool
  // turned into its own sentence is reported to the host with its cause.
  nlohmann::json callTool(const std::string& name, const nlohmann::json& arguments,
                          const std::optional<std::string>& session) const;
  nlohmann::json runTool(const std::string& name, const std::string& suffix, const nlohmann::json& arguments,
                         const std::optional<std::string>& session) const;
  // The name a tool call is reported under: a known tool's full name, else
  // "other", so that agents' free text never reaches the host.
  std::string reportedToolName(const std::string& name) const;

  // An HTTP response with the body {"error": text}.
  static std::string errorBody(int status, std::string_view text);
  // True when the session is open; it then becomes the most recently used.
  bool touchSession(const std::string& session);
  // Ends the live-control session of a forgotten MCP session.
  void endLiveSession(const std::string& session) const;

  void beginSession(const std::string& session);
  // Gives the session a new tick and returns the sessions evicted to stay
  // within the limit, oldest first. The caller holds the state lock.
  std::vector<std::string> registerSession(State& state, const std::string& session) const;
  // The caller holds the state lock.
  static std::optional<std::string> clientName(const State& state, const std::optional<std::string>& session);
  // The client word of the session's recorded name, for activity reports.
  std::optional<std::string> clientWordFor(const std::optional<std::string>& session) const;

  static nlohmann::json resultEnvelope(const nlohmann::json& id, nlohmann::json result);
  static nlohmann::json errorEnvelope(const nlohmann::json& id, std::int64_t code, std::string message);
  std::string instructions() const;

  TicketStore& store_;
  const std::string serverName_;
  const std::string serverVersion_;
  const std::string toolPrefix_;
  const Setup setup_;
  std::atomic<bool> liveSwitchedOn_{true};
  mutable Locked<State> state_;
  mutable Locked<std::unordered_map<std::string, Listing>> listings_;
};

}  // namespace Kestrel
