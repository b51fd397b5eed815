#pragma once
// The MCP server proper: turns one incoming JSON-RPC 2.0 message (a request,
// a notification or a batch) into the bytes of one reply, or into nothing.
// The stdio program calls it for every input line with no session; the
// desktop application's loopback endpoint calls it for every POST body with
// that request's MCP session id.
//
// Live tools either go on whole to the desktop application (`forwardLive`,
// this program's setting) or are targeted, approved and run here through the
// host's hooks (the desktop application's setting).
//
// Threads: `handle` may run on many threads at once. The hooks are plain
// fields read without a lock, so the host sets them (and `sessionLimit`)
// before the handler serves requests. The per-session state lives behind one
// lock that is never held while a hook or the store is called.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "KestrelCore/MCP/HTTPRequest.hpp"
#include "KestrelCore/MCP/LiveAccess.hpp"
#include "KestrelCore/MCP/LiveDevice.hpp"
#include "KestrelCore/MCP/LiveTargeting.hpp"
#include "KestrelCore/MCP/MCPActivity.hpp"
#include "KestrelProtocol/Support/Locked.hpp"
#include "KestrelCore/TicketStore/TicketIndexer.hpp"
#include "KestrelProtocol/Model/LiveCommand.hpp"
#include "KestrelProtocol/Model/Ticket.hpp"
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

  // Hooks, all optional. Set before serving.

  using LiveHook = std::function<std::optional<LiveResult>(const LiveCommand&)>;

  // Told after a tool call marked a ticket done: ticket id, summary.
  std::function<void(const std::string&, const std::optional<std::string>&)> onMarkDone;
  // Runs one live command on the phone the host drives; none when the phone
  // gave no answer. Unset, live control is off.
  const LiveHook& live() const noexcept { return live_; }
  // Turning live control off also forgets every live-control session, open
  // question and take-over hold in `access` (the always-allow list stays).
  void setLive(LiveHook hook);
  // The host's approval of live control per session.
  std::shared_ptr<LiveAccess> access;
  // The app live control would drive now, as the host sees it; used when no
  // phone was chosen from `liveDevices`.
  std::function<std::optional<LiveAccess::Target>()> liveTarget;
  // The phones that can be driven now, in the host's order.
  std::function<std::vector<LiveDevice>()> liveDevices;
  // Runs one live command on the phone with the given connection id.
  std::function<std::optional<LiveResult>(const LiveCommand&, const std::string&)> liveOn;
  // The longest a live tool waits for the developer's answer, in seconds.
  double approvalWait = 20.0;
  // When set, live tools are handed on through it (tool name, arguments
  // object, client name) and its result object is the tool's answer.
  std::function<nlohmann::json(const std::string&, const nlohmann::json&, const std::optional<std::string>&)>
      forwardLive;
  // The clips waiting for review on the Mac; only their number is used.
  std::function<std::vector<Date>()> pendingClips;
  // Receives activity reports on the thread that handled the request, with no
  // lock held; may be called from several threads at once.
  std::function<void(const MCPActivity&)> onActivity;

  // How many HTTP sessions are remembered; below 1 counts as 1. The least
  // recently used ones are forgotten first.
  std::int64_t sessionLimit = 512;

  // Ticket texts. Every list of lines is joined with single line feeds and
  // no trailing one; times are "[t ms] ".

  // {"content": [{"type": "text", "text": text}]}.
  static nlohmann::json textResult(std::string text);
  // The same with "isError" true: what the agent should read as a failure.
  static nlohmann::json errorResult(std::string text);
  static std::string joined(const std::vector<std::string>& lines);

  // How many list lines are kept; the cache is emptied whole at this size.
  static constexpr std::size_t listingLimit = 256;
  // One line per id: id, status, place and note, or "(unreadable)".
  std::vector<std::string> listingLines(const std::vector<std::string>& ids) const;
  // (place, note) of a ticket, from the cache while its ticket.json keeps
  // its stamp; none when the ticket cannot be read.
  std::optional<std::pair<std::string, std::string>> listingEntry(const std::string& id) const;
  std::size_t listingCacheSize() const;

  static std::optional<LogLine::Level> parseLevel(std::string_view name);
  // A negative window keeps nothing.
  static std::vector<LogLine> filterConsole(const std::vector<LogLine>& lines, LogLine::Level minimum,
                                            std::int64_t window, bool noWindow);
  static std::vector<std::string> consoleLines(const std::vector<LogLine>& lines);
  static std::vector<NetworkRequest> filterNetwork(const std::vector<NetworkRequest>& requests, bool failedOnly);
  // Bodies are cut to their first `bodyLimit` characters, unmarked.
  static constexpr std::size_t bodyLimit = 4000;
  static std::string networkLine(const NetworkRequest& request, bool bodies);
  static std::vector<std::string> networkLines(const std::vector<NetworkRequest>& requests, bool bodies);
  static std::vector<std::string> timelineLines(const std::vector<Event>& events);
  static std::string markLine(std::size_t index, const Mark& mark, const Ticket& ticket);
  static std::string targetLabel(const Target& target);
  static std::vector<std::string> codeLines(const std::vector<std::string>& lines, std::int64_t first,
                                            std::int64_t highlighted);
  static std::vector<std::string> candidateLines(const std::vector<ScoredLocation>& candidates);
  // The position of the frame nearest `time`; the earlier one on a tie.
  static std::optional<std::size_t> nearestFrame(const std::vector<Frame>& frames, std::int64_t time);
  static std::vector<std::string> highlightIDs(const std::vector<Mark>& marks, const UISnapshot& snapshot);
  static std::string darkModeLine(bool on);
  static std::string lowPowerLine(bool on);
  static std::vector<std::string> presentLines(const std::vector<std::optional<std::string>>& lines);
  static std::vector<std::string> blankThen(std::string line);
  static std::vector<std::string> liveConsoleLines(const std::vector<LogLine>& lines);
  static std::vector<std::string> liveRequestLines(const std::vector<NetworkRequest>& requests);
  static std::optional<std::string> nonBlank(const std::optional<std::string>& text);

  // UI tree texts: the answer of get_ui_tree, find_elements, get_element or
  // element_at (by suffix) for one snapshot; empty for any other suffix.
  static std::string renderElements(std::string_view suffix, const UISnapshot& snapshot,
                                    const nlohmann::json& arguments, const std::set<std::string>& highlight);
  static std::string elementLine(const UINode& node);

  // Tool arguments: a value of another JSON type counts as absent. Integers
  // are numbers with an integral value that fits 64 signed bits.
  static std::optional<std::string> stringArgument(const nlohmann::json& arguments, std::string_view key);
  static std::optional<std::int64_t> integerArgument(const nlohmann::json& arguments, std::string_view key);
  static std::optional<bool> booleanArgument(const nlohmann::json& arguments, std::string_view key);
  static std::optional<double> numberArgument(const nlohmann::json& arguments, std::string_view key);

  // The live-control texts.
  // The hint from the newest ticket; none when there is none or it cannot be
  // read.
  std::optional<LiveTargeting::TicketHint> ticketHint() const;
  // get_device's connected-phones paragraph: the phones of `liveDevices` and
  // the newest ticket's hint.
  std::string liveDevicesText() const;
  // The most lines of a live result's UI outline.
  static constexpr std::int64_t liveOutlineLines = 250;

  // get_code reads no source file larger than this.
  static constexpr std::uintmax_t sourceSizeLimit = 4 * 1024 * 1024;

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
  nlohmann::json runTool(const std::string& name, const std::string& suffix, const nlohmann::json& arguments,
                         const std::optional<std::string>& session);
  std::optional<std::string> clipNotice() const;
  nlohmann::json ticketText(const std::string& id, bool omitted) const;
  nlohmann::json listTickets(const std::vector<std::string>& newest, const nlohmann::json& arguments) const;
  nlohmann::json frame(const std::string& id, const nlohmann::json& arguments);
  static nlohmann::json codeText(const Ticket& ticket, const nlohmann::json& arguments);
  static nlohmann::json viewTree(const Ticket& ticket, const nlohmann::json& arguments);
  static nlohmann::json deviceText(const Ticket& ticket, const std::optional<std::string>& connectedPhones);

  // The live tool steps: targeting, approval, the command and its report.
  nlohmann::json liveTool(const std::string& name, const std::string& suffix, const nlohmann::json& arguments,
                          const std::optional<std::string>& session);
  // None: the call may go ahead; otherwise the sentence for the agent. May
  // block up to `approvalWait` while the developer is asked.
  std::optional<std::string> liveGate(const std::optional<std::string>& session,
                                      const std::optional<LiveDevice>& device);
  static nlohmann::json liveReport(const LiveResult& result);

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
  void report(const MCPActivity& activity) const;

  static nlohmann::json resultEnvelope(const nlohmann::json& id, nlohmann::json result);
  static nlohmann::json errorEnvelope(const nlohmann::json& id, std::int64_t code, std::string message);
  std::string instructions() const;

  TicketStore& store_;
  std::string serverName_;
  std::string serverVersion_;
  std::string toolPrefix_;
  mutable Locked<State> state_;
  mutable Locked<std::unordered_map<std::string, Listing>> listings_;
  LiveHook live_;
};

}  // namespace kestrel
