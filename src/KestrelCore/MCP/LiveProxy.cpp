/*
 * Forwards live tool calls to the desktop application over a JSON-RPC transport and turns every
 * failure into a tool error result. One MCP session is opened lazily with initialize followed by
 * the initialized notification, and all calls share it under the lock. The session is dropped when
 * the application no longer knows it or gives no answer, and close ends it. The devices request
 * asks for the device list without a session. The transport is a caller-supplied function, and
 * exchange keeps its exceptions from escaping.
 */
#include "KestrelCore/MCP/LiveProxy.hpp"

#include <exception>
#include <nlohmann/json.hpp>
#include <utility>

#include "KestrelCore/MCP/LiveDevice.hpp"
#include "KestrelCore/MCP/ToolTexts.hpp"
#include "KestrelProtocol/Support/UntypedJSON.hpp"

namespace Kestrel {

namespace {

using json = nlohmann::json;

// The compact bytes of a body, or none when it has no JSON form (a
// non-finite number or binary data among the values).
std::optional<std::string> written(const json& value) {
  try {
    return UntypedJSON::write(value);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// The body as a JSON object, or none.
std::optional<json> object(const std::string& body) {
  try {
    json value = UntypedJSON::parse(body);
    if (value.is_object()) return value;
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

json notRunning() { return LiveProxy::toolResult(std::string(LiveProxy::notRunningText)); }

// The status number goes into the text, so an answer of 500, say, reads "answered with an error
// (500)".
json answeredWithError(int status) {
  return LiveProxy::toolResult("QUIBO's app answered with an error (" + std::to_string(status) +
                               "). Open QUIBO on the Mac and try again.");
}

}  // namespace

LiveProxy::LiveProxy(Transport transport) : transport_(std::move(transport)) {}

json LiveProxy::toolResult(std::string text) { return ToolResult::error(std::move(text)); }

LiveProxy::Reply LiveProxy::exchange(std::string method, std::string body,
                                     std::optional<std::string> session) const noexcept {
  try {
    return transport_(Request{std::move(method), std::move(body), std::move(session)});
  } catch (...) {
    // A transport that cannot complete an exchange is no answer at all.
    return Reply{};
  }
}

std::optional<std::string> LiveProxy::openSession(const std::optional<std::string>& client) {
  // The lock is held through both exchanges, so callers racing to open a session wait and then
  // reuse the one the first caller opened instead of each opening their own.
  std::lock_guard guard(lock_);
  if (session_) return session_;

  // A missing or empty client name falls back to the default name sent in clientInfo.
  const std::string name = client && !client->empty() ? *client : std::string(defaultClientName);
  const std::optional<std::string> body =
      written({{"jsonrpc", "2.0"},
               {"id", 1},
               {"method", "initialize"},
               {"params",
                {{"protocolVersion", protocolVersion},
                 {"capabilities", json::object()},
                 {"clientInfo", {{"name", name}, {"version", "0"}}}}}});
  if (!body) return std::nullopt;

  const Reply reply = exchange("POST", *body, std::nullopt);
  // A session counts as opened only on status 200 with a non-empty session id; anything else
  // leaves session_ empty, so the next call tries again.
  if (reply.status != 200 || !reply.session || reply.session->empty()) return std::nullopt;

  // The reply to the initialized notification is not checked; the session is stored only after the
  // notification has been sent.
  exchange("POST", std::string(initializedNotification), reply.session);
  session_ = reply.session;
  return session_;
}

json LiveProxy::call(const std::string& name, const json& arguments, const std::optional<std::string>& client) {
  std::optional<std::string> session = openSession(client);
  if (!session) return notRunning();

  std::int64_t id = 0;
  {
    std::lock_guard guard(lock_);
    // Ids come from a counter read and incremented under the lock, so concurrent calls get
    // distinct ids.
    id = ++nextID_;
  }
  const std::optional<std::string> body = written(
      {{"jsonrpc", "2.0"}, {"id", id}, {"method", "tools/call"}, {"params", {{"name", name}, {"arguments", arguments}}}});
  if (!body) return toolResult(std::string(unreadableCallText));

  Reply reply = exchange("POST", *body, session);
  if (reply.status == 404) {
    // The application no longer knows the session (it restarted, say).
    // Another call may already have opened a new one: forget only ours.
    {
      std::lock_guard guard(lock_);
      if (session_ == session) session_.reset();
    }
    session = openSession(client);
    if (!session) return notRunning();
    // The same body, with the same id, is retried once on the new session; a second 404 falls
    // through to the error text.
    reply = exchange("POST", *body, session);
  }

  if (reply.status == 200) {
    if (std::optional<json> answer = object(reply.body)) {
      // A result object is handed back unchanged as the tool result; an error object becomes an
      // error result with its message, or with the fixed refusal text when it has no message.
      if (const auto result = answer->find("result"); result != answer->end() && result->is_object()) {
        return std::move(*result);
      }
      if (const auto error = answer->find("error"); error != answer->end() && error->is_object()) {
        const auto message = error->find("message");
        if (message != error->end() && message->is_string()) return toolResult(message->get<std::string>());
        return toolResult(std::string(refusedText));
      }
      return toolResult(std::string(unreadableAnswerText));
    }
  }
  // Status 0 is taken as no answer from the application, so the session is dropped and the next
  // call opens a new one.
  if (reply.status == 0) {
    std::lock_guard guard(lock_);
    session_.reset();
    return notRunning();
  }
  return answeredWithError(reply.status);
}

std::vector<LiveDevice> LiveProxy::devices() {
  // The device list needs no session, so it is requested directly; any failed step gives an empty
  // list rather than an error.
  const std::optional<std::string> body = written({{"jsonrpc", "2.0"}, {"id", 1}, {"method", "quibo/devices"}});
  if (!body) return {};
  const Reply reply = exchange("POST", *body, std::nullopt);
  if (reply.status != 200) return {};
  const std::optional<json> answer = object(reply.body);
  if (!answer) return {};
  const auto result = answer->find("result");
  if (result == answer->end() || !result->is_object()) return {};
  const auto list = result->find("devices");
  if (list == result->end() || !list->is_array()) return {};

  std::vector<LiveDevice> devices;
  for (const json& element : *list) {
    // One element that is not an object makes the whole answer suspect.
    if (!element.is_object()) return {};
    // An object that does not decode as a device is skipped on its own, unlike a non-object
    // element, which empties the whole list.
    if (std::optional<LiveDevice> device = LiveDevice::fromJSON(element)) devices.push_back(std::move(*device));
  }
  return devices;
}

void LiveProxy::close() {
  std::optional<std::string> session;
  {
    std::lock_guard guard(lock_);
    // Taking the session out under the lock makes later calls open a new one, while the DELETE is
    // sent without holding the lock; its reply is ignored.
    session.swap(session_);
  }
  if (session) exchange("DELETE", "", std::move(session));
}

}  // namespace Kestrel
