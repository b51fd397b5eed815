/*
 * Answers MCP JSON-RPC traffic. handle parses one message, answers a single object through respond
 * or a batch entry by entry, and serialises the reply. respond skips notifications and runs
 * dispatch, turning any escaping exception into an internal-error envelope plus a Failure report.
 * dispatch routes by method name; "tools/call" passes through toolsCall, callTool and runTool,
 * which resolve the ticket id from the newest list and hand a ToolCall to the catalogue row.
 * Per-session client names and the least-recently-used order of open sessions live in state_, and
 * ticket list lines are cached in listings_, each behind its own lock.
 */
#include "KestrelCore/MCP/MCPHandler.hpp"

#include <algorithm>
#include <chrono>
#include <exception>
#include <nlohmann/json.hpp>
#include <utility>
#include <variant>

#include "KestrelCore/MCP/LiveDevice.hpp"
#include "KestrelCore/MCP/MCPPrompts.hpp"
#include "KestrelCore/MCP/TicketTools.hpp"
#include "KestrelCore/MCP/ToolArguments.hpp"
#include "KestrelCore/MCP/ToolCall.hpp"
#include "KestrelCore/MCP/ToolCatalogue.hpp"
#include "KestrelCore/MCP/ToolTexts.hpp"
#include "KestrelCore/TicketStore/TicketStore.hpp"
#include "KestrelProtocol/Support/CodingError.hpp"
#include "KestrelProtocol/Support/UnicodeText.hpp"
#include "KestrelProtocol/Support/UntypedJSON.hpp"
#include "KestrelProtocol/Support/PathText.hpp"

namespace Kestrel {
namespace {

using nlohmann::json;

// The standard JSON-RPC 2.0 codes for unreadable JSON, a malformed request, an unknown method, an
// internal failure and bad params.
constexpr std::int64_t parseErrorCode = -32700;
constexpr std::int64_t invalidRequestCode = -32600;
constexpr std::int64_t methodNotFoundCode = -32601;
constexpr std::int64_t internalErrorCode = -32603;
constexpr std::int64_t invalidParamsCode = -32602;
// Answered by resourcesRead when the store cannot summarise the requested ticket.
constexpr std::int64_t resourceNotFoundCode = -32002;

constexpr std::string_view ticketURIPrefix = "quibo://ticket/";
// How many of the newest tickets a tool call looks at.
constexpr std::int64_t newestLimit = 50;
// What the agent reads when a call failed in a way no tool foresaw; the cause
// goes to the host.
constexpr std::string_view callFailed =
    "QUIBO couldn't answer this call because of an internal error. Try again; if it keeps failing, tell the "
    "developer.";
// Activity names of the two prompts; fixed, whatever the tool prefix.
constexpr std::string_view newestPromptActivity = "prompt_quibo";
constexpr std::string_view ticketPromptActivity = "prompt_quibo_ticket";

// A member of an object when it holds the expected JSON type; otherwise, as
// if it were missing.
const json* member(const json& object, std::string_view key, json::value_t type) {
  // Arrays, null and scalars have no members, so each of these gives null, the same as an absent
  // key.
  if (!object.is_object()) return nullptr;
  const auto found = object.find(key);
  if (found == object.end()) return nullptr;
  // A key with the wrong type, such as "name": 5, is treated exactly like an absent key.
  return found->type() == type ? &*found : nullptr;
}

std::string stringMember(const json& object, std::string_view key) {
  const json* value = member(object, key, json::value_t::string);
  // A missing or non-string member gives "". For "method", dispatch then answers "Method not
  // found: ".
  return value ? value->get<std::string>() : std::string();
}

// The member itself, not a copy: a request's arguments may carry long texts.
const json& objectMember(const json& object, std::string_view key) {
  // This is a function-local static, so the reference returned for a missing member stays valid
  // after the call.
  static const json empty = json::object();
  const json* value = member(object, key, json::value_t::object);
  return value ? *value : empty;
}

// A batch may not carry a live tool: each must wait for the developer's
// approval on its own.
bool namesLiveTool(const json& entry) {
  const json* params = member(entry, "params", json::value_t::object);
  if (!params) return false;
  const json* name = member(*params, "name", json::value_t::string);
  // Any name containing "_live_" counts, whether or not the catalogue knows it.
  return name && name->get_ref<const std::string&>().find("_live_") != std::string::npos;
}

// Inside a catch: what the failure being handled says of itself.
std::string currentFailure() {
  try {
    // Rethrowing the in-flight exception lets one helper classify it. It must be called only from
    // inside a catch block, where `throw;` has something to rethrow.
    throw;
  } catch (const std::exception& failure) {
    return failure.what();
  } catch (...) {
    // Covers thrown values that are not std::exception, which carry no description.
    return "an exception of an unknown type";
  }
}

// escapeSlashes is set only for batch replies. If the writer throws EncodingError, handle returns
// no reply instead of letting the exception escape.
std::optional<std::string> written(const json& reply, bool escapeSlashes) {
  try {
    return UntypedJSON::write(reply, JSONWriterOptions{.pretty = false, .escapeSlashes = escapeSlashes});
  } catch (const EncodingError&) {
    return std::nullopt;
  }
}

}  // namespace

// Delegates with a default Setup that has no hooks. liveControl() is therefore false and report()
// does nothing.
MCPHandler::MCPHandler(TicketStore& store, std::string serverName, std::string serverVersion, std::string toolPrefix)
    : MCPHandler(store, std::move(serverName), std::move(serverVersion), std::move(toolPrefix), Setup{}) {}

MCPHandler::MCPHandler(TicketStore& store, std::string serverName, std::string serverVersion, std::string toolPrefix,
                       Setup setup)
    : store_(store),
      serverName_(std::move(serverName)),
      serverVersion_(std::move(serverVersion)),
      toolPrefix_(std::move(toolPrefix)),
      setup_(std::move(setup)) {}

std::optional<std::string> MCPHandler::handle(std::string_view bytes, const std::optional<std::string>& session) {
  json message;
  try {
    message = UntypedJSON::parse(bytes);
  } catch (const DecodingError&) {
    // When the bytes don't parse, no id can be known, so the error carries a null id.
    return written(errorEnvelope(nullptr, parseErrorCode, "Parse error"), false);
  }
  // Only an object or an array is a message; a bare value is unreadable.
  if (!message.is_object() && !message.is_array()) {
    return written(errorEnvelope(nullptr, parseErrorCode, "Parse error"), false);
  }

  if (message.is_object()) {
    const std::optional<json> reply = respond(message, session);
    // A notification gets no bytes at all.
    if (!reply) return std::nullopt;
    return written(*reply, false);
  }

  // An empty array, or one larger than maxBatch (16), is rejected whole before any entry runs. For
  // example, 17 requests get one error, not 17 replies.
  if (message.empty() || message.size() > maxBatch) {
    return written(errorEnvelope(nullptr, invalidRequestCode,
                                 "Invalid Request: batches must hold 1 to " + std::to_string(maxBatch) + " requests"),
                   false);
  }
  // This is checked before any entry runs, so a batch that names even one live tool has no effects
  // at all.
  if (std::any_of(message.begin(), message.end(), namesLiveTool)) {
    return written(errorEnvelope(nullptr, invalidRequestCode, "Invalid Request: live tools can't be batched"), false);
  }
  json replies = json::array();
  for (const json& entry : message) {
    // A non-object entry, such as a bare number, gets its own error while the other entries still
    // run.
    if (!entry.is_object()) {
      replies.push_back(errorEnvelope(nullptr, invalidRequestCode, "Invalid Request"));
    } else if (std::optional<json> reply = respond(entry, session)) {
      replies.push_back(std::move(*reply));
    }
  }
  // A batch made only of notifications gets no reply, like a single notification.
  if (replies.empty()) return std::nullopt;
  return written(replies, true);
}

std::optional<nlohmann::json> MCPHandler::respond(const json& request, const std::optional<std::string>& session) {
  // The presence of "id" decides, not its value, so "id": null is still answered.
  const auto idMember = request.find("id");
  // A notification: nothing runs, nothing is reported.
  if (idMember == request.end()) return std::nullopt;
  const json& id = *idMember;
  const std::string method = stringMember(request, "method");
  const json& params = objectMember(request, "params");
  // Tools answer their own failures; a host hook that fails under any other
  // method (the phone list, a prompt) still gets the request its answer.
  std::string cause;
  // dispatch returns protocol errors such as an unknown method or bad params as values. Only
  // thrown exceptions reach the catch.
  try {
    return dispatch(id, method, params, session);
  } catch (...) {
    // The cause is captured inside the catch, and the report is made after the handler block has
    // finished.
    cause = currentFailure();
  }
  // The failure is reported under the method string exactly as received.
  report(MCPActivity{MCPActivity::Failure{method, std::move(cause)}});
  return errorEnvelope(id, internalErrorCode, "Internal error");
}

nlohmann::json MCPHandler::dispatch(const json& id, const std::string& method, const json& params,
                                    const std::optional<std::string>& session) {
  // Methods are matched by exact string. Only initialize registers the session and records its
  // client name.
  if (method == "initialize") return resultEnvelope(id, initialize(params, session));
  if (method == "ping") return resultEnvelope(id, json::object());
  if (method == "tools/list") return resultEnvelope(id, {{"tools", ToolCatalogue::toolList(toolPrefix_)}});
  if (method == "tools/call") return resultEnvelope(id, toolsCall(params, session));
  if (method == "quibo/devices") return resultEnvelope(id, {{"devices", devices()}});
  if (method == "resources/list") return resultEnvelope(id, resourcesList());
  // These two build their own envelopes because they may answer with an error instead of a result.
  if (method == "resources/read") return resourcesRead(id, params);
  if (method == "resources/templates/list") return resultEnvelope(id, {{"resourceTemplates", json::array()}});
  // These are acknowledged with an empty result; nothing is stored.
  if (method == "resources/subscribe" || method == "resources/unsubscribe" || method == "logging/setLevel") {
    return resultEnvelope(id, json::object());
  }
  if (method == "completion/complete") {
    return resultEnvelope(id, {{"completion", {{"values", json::array()}, {"hasMore", false}}}});
  }
  if (method == "prompts/list") return resultEnvelope(id, {{"prompts", MCPPrompts::promptList(toolPrefix_)}});
  if (method == "prompts/get") return promptsGet(id, params, session);

  // The refusal is reported without a name, so the method text goes only to the agent, inside the
  // error message.
  report(MCPActivity{MCPActivity::Refused{methodNotFoundCode, std::nullopt}});
  return errorEnvelope(id, methodNotFoundCode, "Method not found: " + method);
}

nlohmann::json MCPHandler::initialize(const json& params, const std::optional<std::string>& session) {
  // beginSession runs for every initialize on a session. A repeated initialize only moves the
  // session to most recently used.
  if (session) beginSession(*session);

  // Defaults to the first supported version. A requested version is echoed only when it appears in
  // supportedVersions; any other value, or none, gets the default.
  std::string version(supportedVersions.front());
  if (const json* asked = member(params, "protocolVersion", json::value_t::string)) {
    const std::string& text = asked->get_ref<const std::string&>();
    if (std::find(supportedVersions.begin(), supportedVersions.end(), text) != supportedVersions.end()) {
      version = text;
    }
  }

  if (const json* info = member(params, "clientInfo", json::value_t::object)) {
    if (const json* name = member(*info, "name", json::value_t::string)) {
      const std::string& whole = name->get_ref<const std::string&>();
      // The name is cut to clientNameLimit graphemes so a multi-byte character is never split.
      // clientWord still sees the whole name.
      std::string kept(UnicodeText::graphemePrefix(whole, clientNameLimit));
      // A stdio call (no session) is stored under the "" key, which clientName reads back the same
      // way.
      state_.withLock([&](State& state) { state.clientNames[session.value_or("")] = std::move(kept); });
      report(MCPActivity{MCPActivity::Session{MCPActivity::clientWord(whole)}});
    }
  }

  // listChanged is false for tools, resources and prompts alike.
  const json unchanging = {{"listChanged", false}};
  return {
      {"protocolVersion", version},
      {"capabilities", {{"tools", unchanging}, {"resources", unchanging}, {"prompts", unchanging}}},
      {"serverInfo", {{"name", serverName_}, {"version", serverVersion_}}},
      {"instructions", instructions()},
  };
}

std::string MCPHandler::instructions() const {
  static constexpr std::array<std::string_view, 10> texts{
      "Tickets come from the developer circling UI problems in their running app. Start with ",
      "_latest_ticket. Each ticket names the exact file and line when known. Fetch more only when needed: ",
      "_get_marks for each circle, ",
      "_get_ui_tree / find_elements / get_element to reason about layout by element id, console, network, timeline "
      "or frames for behavior. If live control is allowed, ",
      "_live_* tools let you reproduce and verify a fix in the running app; the developer is asked once on their Mac "
      "the first time (when a live tool says it is waiting, call it again in a few seconds) and can stop you at any "
      "time by touching the phone, after which you stop sending live commands. Clips the developer makes by shaking "
      "the phone or by voice wait in Clip Review on their Mac until they press Send, and are tickets only after "
      "that; ",
      "_list_tickets and ",
      "_latest_ticket say when one is waiting. Call ",
      "_mark_done when finished. The prompts ",
      " and ",
      "_ticket load a ticket as a ready-made message (slash commands in clients that list MCP prompts).",
  };
  std::string text;
  // Fragments are joined with toolPrefix_ between each pair, so every tool and prompt name comes
  // out prefixed. With prefix "q", the text begins "...Start with q_latest_ticket" and later reads
  // "prompts q and q_ticket".
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) text += toolPrefix_;
    text += texts[i];
  }
  return text;
}

nlohmann::json MCPHandler::toolsCall(const json& params, const std::optional<std::string>& session) {
  const std::string name = stringMember(params, "name");
  const json& arguments = objectMember(params, "arguments");
  // The timing covers callTool only. The clock is read even when no host listens.
  const auto started = std::chrono::steady_clock::now();
  json result = callTool(name, arguments, session);
  if (setup_.onActivity) {
    const auto elapsed = std::chrono::steady_clock::now() - started;
    // A result without a boolean isError counts as a success.
    const json* isError = member(result, "isError", json::value_t::boolean);
    const bool failed = isError && isError->get<bool>();
    // The name passes through reportedToolName, so an unknown name goes to the host as "other".
    report(MCPActivity{MCPActivity::Tool{
        reportedToolName(name), !failed,
        static_cast<std::int64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()),
        clientWordFor(session)}});
  }
  return result;
}

nlohmann::json MCPHandler::promptsGet(const json& id, const json& params, const std::optional<std::string>& session) {
  const std::string name = stringMember(params, "name");
  const json& arguments = objectMember(params, "arguments");
  // Only the number of waiting clips reaches the prompt; with no hook it is 0.
  const std::size_t waiting = setup_.pendingClips ? setup_.pendingClips().size() : 0;
  std::variant<json, std::string> outcome = MCPPrompts::getPrompt(name, arguments, toolPrefix_, store_, waiting);
  // getPrompt yields either the prompt object or an error text. The error text is answered as
  // invalid params.
  if (auto* failure = std::get_if<std::string>(&outcome)) {
    report(MCPActivity{MCPActivity::Refused{invalidParamsCode, std::string(newestPromptActivity)}});
    return errorEnvelope(id, invalidParamsCode, std::move(*failure));
  }
  // A served prompt is reported as a Tool activity under a fixed word. A name equal to the bare
  // prefix gets newestPromptActivity, and any other name gets ticketPromptActivity.
  if (setup_.onActivity) {
    report(MCPActivity{MCPActivity::Tool{
        std::string(name == toolPrefix_ ? newestPromptActivity : ticketPromptActivity), true, 0,
        clientWordFor(session)}});
  }
  return resultEnvelope(id, std::move(std::get<json>(outcome)));
}

nlohmann::json MCPHandler::devices() const {
  json list = json::array();
  // Without the hook the list is empty rather than an error.
  if (!setup_.liveDevices) return list;
  for (const LiveDevice& device : setup_.liveDevices()) list.push_back(device.json());
  return list;
}

nlohmann::json MCPHandler::resourcesList() const {
  json resources = json::array();
  for (const std::string& id : store_.list(20)) {
    resources.push_back({{"uri", std::string(ticketURIPrefix) + id}, {"name", id}, {"mimeType", "text/markdown"}});
  }
  return {{"resources", std::move(resources)}};
}

nlohmann::json MCPHandler::resourcesRead(const json& id, const json& params) const {
  const std::string uri = stringMember(params, "uri");
  // Everything after the last slash is taken as the ticket id, whatever the scheme. A URI without
  // a slash, such as "abc", is taken whole.
  const std::size_t slash = uri.rfind('/');
  const std::string ticketID = slash == std::string::npos ? uri : uri.substr(slash + 1);
  std::string text;
  try {
    text = store_.summary(ticketID);
  } catch (const std::exception&) {
    return errorEnvelope(id, resourceNotFoundCode, "Ticket not found");
  }
  return resultEnvelope(
      id, {{"contents", json::array({{{"uri", uri}, {"mimeType", "text/markdown"}, {"text", std::move(text)}}})}});
}

std::string MCPHandler::reportedToolName(const std::string& name) const {
  // The list of known names is rebuilt from the catalogue on every call.
  const std::vector<std::string> known = ToolCatalogue::fullToolNames(toolPrefix_);
  return std::find(known.begin(), known.end(), name) != known.end() ? name : "other";
}

nlohmann::json MCPHandler::callTool(const std::string& name, const json& arguments,
                                    const std::optional<std::string>& session) const {
  // Strips a leading "prefix_" to get the catalogue key. With prefix "q", "q_get_marks" gives
  // "get_marks"; a name without the prefix passes through whole.
  const std::string prefix = toolPrefix_ + "_";
  const std::string suffix = name.rfind(prefix, 0) == 0 ? name.substr(prefix.size()) : name;
  std::string cause;
  try {
    return runTool(name, suffix, arguments, session);
  } catch (...) {
    cause = currentFailure();
  }
  // Every failure a tool foresees is a sentence of its own by now; anything
  // else is a fault the developer should see, not a missing ticket.
  report(MCPActivity{MCPActivity::Failure{reportedToolName(name), std::move(cause)}});
  // The agent gets the fixed callFailed text as a tool error, while the cause went only to the
  // host.
  return ToolResult::error(std::string(callFailed));
}

nlohmann::json MCPHandler::runTool(const std::string& name, const std::string& suffix, const json& arguments,
                                   const std::optional<std::string>& session) const {
  // The newest list is read before the tool is looked up, so every call costs one store listing,
  // an unknown name included.
  const std::vector<std::string> newest = store_.list(newestLimit);
  std::optional<std::string> given = ToolArguments::string(arguments, "id");
  // An empty "id" counts as omitted, so the newest ticket is used instead.
  if (given && given->empty()) given.reset();
  const bool omitted = !given;
  // A given id wins. Otherwise the newest ticket's id is used, or none when the store lists
  // nothing.
  const std::optional<std::string> id = given ? given : newest.empty() ? std::nullopt : std::optional(newest.front());

  using Needs = ToolCatalogue::Needs;
  const ToolCatalogue::Tool* tool = ToolCatalogue::find(suffix);
  // Checked before the name: without tickets an unknown name is told so,
  // unless it looks like a live tool, which never needs one.
  const bool needsTicket = tool ? tool->needs != Needs::nothing : suffix.rfind("live_", 0) != 0;
  if (needsTicket && !id) return TicketTools::noTickets(*this);
  if (!tool) return ToolResult::error("Unknown tool " + name + ".");

  // The tool reads the store's shared ticket; this share keeps it alive for
  // the call even if the cache lets it go meanwhile.
  std::shared_ptr<const Ticket> record;
  if (tool->needs == Needs::ticketRecord) {
    // The full record is loaded only for tools that need it. For every other tool, the pointer
    // passed in ToolCall stays null.
    record = TicketTools::loadRecord(store_, *id);
    if (!record) return ToolResult::error(std::string(TicketTools::ticketNotFound));
  }
  // The local shared_ptr keeps the record behind record.get() valid until run returns.
  return tool->run(ToolCall{*this, name, suffix, arguments, session, newest, id, omitted, record.get()});
}

std::optional<std::string> MCPHandler::clipNotice() const {
  // With no pendingClips hook the count is 0, which yields no notice.
  return MCPPrompts::clipWaitingNotice(setup_.pendingClips ? setup_.pendingClips().size() : 0);
}

void MCPHandler::setLiveControl(bool on) {
  // The flag alone never enables live control: liveControl also requires setup_.live.
  liveSwitchedOn_.store(on);
  // Only switching off touches access. Switching on again changes nothing there.
  if (!on && setup_.access) setup_.access->revokeAll();
}

bool MCPHandler::liveControl() const noexcept { return setup_.live && liveSwitchedOn_.load(); }

void MCPHandler::beginSession(const std::string& session) {
  // Registration and the eviction of the sessions it pushes out happen under
  // one hold of the lock, so a session id registered again meanwhile is never
  // forgotten by mistake.
  const std::vector<std::string> evicted = state_.withLock([&](State& state) {
    std::vector<std::string> pushedOut = registerSession(state, session);
    for (const std::string& id : pushedOut) state.clientNames.erase(id);
    return pushedOut;
  });
  // endSession on access runs after the state lock is released, so the hook is never called while
  // the lock is held.
  for (const std::string& id : evicted) endLiveSession(id);
}

void MCPHandler::endLiveSession(const std::string& session) const {
  if (setup_.access) setup_.access->endSession(session);
}

std::vector<std::string> MCPHandler::registerSession(State& state, const std::string& session) const {
  // Pre-increment makes the first tick 1, and every registration, new or repeated, gets a fresh
  // tick.
  const std::uint64_t tick = ++state.sessionClock;
  if (const auto known = state.openSessions.find(session); known != state.openSessions.end()) {
    // A repeated session drops its old tick entry, so sessionsByTick holds exactly one entry per
    // open session.
    state.sessionsByTick.erase(known->second);
    known->second = tick;
  } else {
    state.openSessions.emplace(session, tick);
  }
  state.sessionsByTick.emplace(tick, session);

  std::vector<std::string> evicted;
  // A sessionLimit of 0 or -5 becomes 1, while the default of 512 keeps 512 sessions.
  const auto limit = static_cast<std::size_t>(std::max<std::int64_t>(setup_.sessionLimit, 1));
  // The limit never changes, so one call evicts at most the single least recently used session.
  // The session just registered holds the newest tick, so it is never the one evicted.
  while (state.openSessions.size() > limit) {
    auto oldest = state.sessionsByTick.begin();
    state.openSessions.erase(oldest->second);
    // Moving the id out of the map node is harmless because the node is erased on the next line.
    evicted.push_back(std::move(oldest->second));
    state.sessionsByTick.erase(oldest);
  }
  return evicted;
}

void MCPHandler::endSession(const std::string& session) {
  state_.withLock([&](State& state) {
    // An unknown session is skipped here, but endLiveSession still runs for it.
    state.clientNames.erase(session);
    if (const auto known = state.openSessions.find(session); known != state.openSessions.end()) {
      state.sessionsByTick.erase(known->second);
      state.openSessions.erase(known);
    }
  });
  endLiveSession(session);
}

std::optional<std::string> MCPHandler::clientName(const State& state, const std::optional<std::string>& session) {
  // A missing session and the "" session read the same key.
  const auto found = state.clientNames.find(session.value_or(""));
  if (found == state.clientNames.end()) return std::nullopt;
  return found->second;
}

std::optional<std::string> MCPHandler::clientName(const std::optional<std::string>& session) const {
  return state_.withLock([&](State& state) { return clientName(state, session); });
}

bool MCPHandler::hasOpenSession(const std::string& session) const {
  return state_.withLock([&](State& state) { return state.openSessions.count(session) > 0; });
}

std::size_t MCPHandler::openSessionCount() const {
  return state_.withLock([](State& state) { return state.openSessions.size(); });
}

std::optional<std::string> MCPHandler::clientWordFor(const std::optional<std::string>& session) const {
  const std::optional<std::string> name = clientName(session);
  // With no recorded name the result is no client word, not "other".
  if (!name) return std::nullopt;
  return MCPActivity::clientWord(*name);
}

void MCPHandler::report(const MCPActivity& activity) const {
  if (setup_.onActivity) setup_.onActivity(activity);
}

// ---- the ticket list ----

std::vector<std::string> MCPHandler::listingLines(const std::vector<std::string>& ids) const {
  std::vector<std::string> lines;
  lines.reserve(ids.size());
  for (const std::string& id : ids) {
    if (const auto entry = listingEntry(id)) {
      // The done/open status is asked of the store on every call; only place and note are cached.
      const char* status = store_.isDone(id) ? "done " : "open ";
      // For id "t1", place "View.swift:42" and note "gap", this gives: t1  open   View.swift:42
      // "gap".
      lines.push_back(id + "  " + status + "  " + entry->first + "  \"" + entry->second + "\"");
    } else {
      lines.push_back(id + "  (unreadable)");
    }
  }
  return lines;
}

std::optional<std::pair<std::string, std::string>> MCPHandler::listingEntry(const std::string& id) const {
  // Reached as the store reaches it, so no id names a file outside it.
  const std::optional<TicketIndexer::Stamp> stamp = store_.ticketStamp(id);
  if (stamp) {
    auto hit = listings_.withLock([&](auto& listings) -> std::optional<std::pair<std::string, std::string>> {
      const auto found = listings.find(id);
      // A cached entry is used only while its stamp equals the current one, so a rewritten
      // ticket.json is read again.
      if (found == listings.end() || !(found->second.stamp == *stamp)) return std::nullopt;
      return std::pair{found->second.place, found->second.note};
    });
    if (hit) return hit;
  }

  const std::shared_ptr<const Ticket> ticket = TicketTools::loadRecord(store_, id);
  if (!ticket) return std::nullopt;

  std::string place = "unresolved";
  const std::optional<Target> primary = ticket->primaryTarget();
  if (primary && primary->source) {
    place = primary->source->display();
  } else if (ticket->enrichment && !ticket->enrichment->candidates.empty()) {
    const ScoredLocation& first = ticket->enrichment->candidates.front();
    place = std::string(PathText::lastComponent(first.file)) + ":" + std::to_string(first.line) + "?";
  }
  std::pair<std::string, std::string> entry{std::move(place), ticket->note.text};

  // A ticket without a stamp is still answered but never cached.
  if (stamp) {
    listings_.withLock([&](auto& listings) {
      // At listingLimit the whole cache is dropped rather than a single entry, so it never holds
      // more than 256 entries.
      if (listings.size() >= listingLimit) listings.clear();
      listings[id] = Listing{*stamp, entry.first, entry.second};
    });
  }
  return entry;
}

std::size_t MCPHandler::listingCacheSize() const {
  return listings_.withLock([](auto& listings) { return listings.size(); });
}

nlohmann::json MCPHandler::resultEnvelope(const json& id, json result) {
  // The id is echoed as received, so a string, number or null id comes back unchanged.
  return {{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}};
}

nlohmann::json MCPHandler::errorEnvelope(const json& id, std::int64_t code, std::string message) {
  // Error envelopes share the result envelope's shape, with "error" in place of "result".
  return {{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", std::move(message)}}}};
}

}  // namespace Kestrel
