// The loopback endpoint's request handling. The desktop application owns the
// socket; it hands each parsed request here and writes back the bytes.

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>
#include <string>

#include "KestrelCore/MCP/LoopbackGuard.hpp"
#include "KestrelCore/MCP/MCPHandler.hpp"
#include "KestrelProtocol/Support/CodingError.hpp"
#include "KestrelProtocol/Support/UUID.hpp"
#include "KestrelProtocol/Support/UnicodeText.hpp"
#include "KestrelProtocol/Support/UntypedJSON.hpp"

namespace Kestrel {
namespace {

// Content type sent with every response from this handler, including the ones whose body is empty.
constexpr std::string_view jsonType = "application/json";
// How many grapheme clusters of the client's Mcp-Session-Id header are kept before it is looked up
// or ended, so a long header never becomes a long map key.
constexpr std::size_t sessionIDLimit = 64;

// Exact key lookup in the parsed header map, returning a copy of the value or nullopt when absent;
// the name's case must match the stored key, so callers here pass lowercase names.
std::optional<std::string> header(const HTTPRequest& request, const std::string& name) {
  const auto found = request.headers.find(name);
  if (found == request.headers.end()) return std::nullopt;
  return found->second;
}

// True only for a JSON object whose "method" member is the string "initialize". Malformed JSON
// (DecodingError) and non-objects such as a batch array count as not initializing, so they take
// the session-header path.
bool isInitialize(std::string_view body) {
  try {
    const nlohmann::json message = UntypedJSON::parse(body);
    if (!message.is_object()) return false;
    const auto method = message.find("method");
    return method != message.end() && method->is_string() && method->get_ref<const std::string&>() == "initialize";
  } catch (const DecodingError&) {
    return false;
  }
}

// The id is lowercased so the value returned in Mcp-Session-Id has a single spelling; later
// lookups compare it exactly.
std::string newSessionID() {
  std::string id = UUID::random();
  std::transform(id.begin(), id.end(), id.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return id;
}

}  // namespace

// Builds a JSON object of the form {"error": text} with the given status and no extra headers.
std::string MCPHandler::errorBody(int status, std::string_view text) {
  return HTTPRequest::response(status, "{\"error\":\"" + std::string(text) + "\"}", jsonType, {});
}

// openSessions maps id to its last tick and sessionsByTick maps tick back to id; both change
// inside one lock so they stay mirror images. An unknown id returns false and changes nothing.
bool MCPHandler::touchSession(const std::string& session) {
  return state_.withLock([&](State& state) {
    const auto known = state.openSessions.find(session);
    if (known == state.openSessions.end()) return false;
    // Pre-increment gives each touch a new, larger tick. Example: a session at tick 3 with the
    // clock at 7 moves to tick 8, its entry under 3 is erased and 8 maps to it.
    const std::uint64_t tick = ++state.sessionClock;
    state.sessionsByTick.erase(known->second);
    known->second = tick;
    state.sessionsByTick.emplace(tick, session);
    return true;
  });
}

// Checks run in a fixed order: Host (421), then Origin (403), then path (404), then method. A
// request from a disallowed host never reaches the session code.
std::string MCPHandler::handleHTTP(const HTTPRequest& request) {
  if (!LoopbackGuard::allowsHost(header(request, "host"), LoopbackGuard::port())) {
    return errorBody(421, "host not allowed");
  }
  const std::optional<std::string> origin = header(request, "origin");
  if (!LoopbackGuard::allowsOrigin(origin)) return errorBody(403, "origin not allowed");
  const std::string& path = request.path;
  // Accepts exactly "/mcp", "/mcp/" or "/mcp" followed by a query. "/mcpx" and "/mcp/other" get an
  // empty 404.
  if (path != "/mcp" && path != "/mcp/" && path.rfind("/mcp?", 0) != 0) {
    return HTTPRequest::response(404, "", jsonType, {});
  }

  const std::optional<std::string> named = header(request, "mcp-session-id");
  // Deferred as a lambda because named may be empty; it is called only on paths that have already
  // checked named.
  const auto sessionID = [&] { return std::string(UnicodeText::graphemePrefix(*named, sessionIDLimit)); };

  if (request.method == "POST") {
    const std::optional<std::string> contentType = header(request, "content-type");
    // A web page may send a form-style request to a local port without the
    // browser asking first; only a JSON content type forces that question.
    // Clients that are not web pages send no Origin and keep the lenient rule.
    if (!LoopbackGuard::allowsContentType(contentType) || (origin && !contentType)) {
      return errorBody(415, "content type must be application/json");
    }
    // The size limit is checked after the content type, so an oversized form post is answered 415,
    // not 413.
    if (request.body.size() > HTTPRequest::maxBodyBytes) return errorBody(413, "request too large");

    std::optional<std::string> session;
    // An initialize message always gets a fresh session, even if it carries a session header. Any
    // other message with a header must name a known session. Without a header it is handled with
    // no session.
    if (isInitialize(request.body)) {
      session = newSessionID();
    } else if (named) {
      session = sessionID();
      if (!touchSession(*session)) return errorBody(404, "unknown session");
    }
    const std::optional<std::string> reply = handle(request.body, session);
    // handle returned no reply, so the answer is an empty 202.
    if (!reply) return HTTPRequest::response(202, "", jsonType, {});
    if (!session) return HTTPRequest::response(200, *reply, jsonType, {});
    // The session id goes back in the header on every reply that has one, not only on initialize,
    // so the client can keep reading it.
    return HTTPRequest::response(200, *reply, jsonType, {{"Mcp-Session-Id", *session}});
  }

  if (request.method == "DELETE") {
    // DELETE needs a session header naming an open session; otherwise it gets 404 and nothing is
    // ended.
    if (!named) return errorBody(404, "unknown session");
    const std::string session = sessionID();
    if (!hasOpenSession(session)) return errorBody(404, "unknown session");
    // The session is ended only after the existence check, and the success answer is an empty 204.
    endSession(session);
    return HTTPRequest::response(204, "", jsonType, {});
  }

  // Any method other than POST and DELETE gets an empty 405.
  return HTTPRequest::response(405, "", jsonType, {});
}

}  // namespace Kestrel
