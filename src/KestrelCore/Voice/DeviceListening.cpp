/*
 * Tracks at most one phone dictation and turns each event into effects for the caller to carry
 * out: messages to a connection and microphone starts and stops. handle and start open a session,
 * and heard forwards recognized text. A stop request or expire marks the session stopping and
 * waits for finished, while abort and connectionClosed end it at once.
 */
#include "KestrelCore/Voice/DeviceListening.hpp"

#include "KestrelProtocol/Support/UnicodeText.hpp"

namespace Kestrel {
namespace {

DeviceListening::Send listenMessage(std::string_view ticketId, bool active, std::string_view to) {
  return {WireMessage{WireMessage::Listen{std::string(ticketId), active}}, std::string(to)};
}

DeviceListening::Send transcriptMessage(const DeviceListening::Session& session, bool final) {
  return {WireMessage{WireMessage::Transcript{session.ticketId, session.text, final}}, session.connectionID};
}

// The last text and the end of listening, told to the phone whose dictation
// ends.
void appendClosing(DeviceListening::Effects& effects, const DeviceListening::Session& session) {
  effects.emplace_back(transcriptMessage(session, true));
  effects.emplace_back(listenMessage(session.ticketId, false, session.connectionID));
}

bool belongsTo(const DeviceListening::Session& session, std::string_view connection, std::string_view ticketId) {
  return session.connectionID == connection && session.ticketId == ticketId;
}

}  // namespace

DeviceListening::Effects DeviceListening::handle(std::string_view connection, std::string_view ticketId, bool active,
                                                 bool canListen, Date now) {
  // Requests with an empty id, or one longer than longestTicketID graphemes, get no reply at all.
  if (ticketId.empty() || UnicodeText::graphemeCount(ticketId) > longestTicketID) return {};
  if (active) return start(connection, ticketId, canListen, now);
  // Only the connection and ticket that own the session can stop it, and only once; the session
  // stays until finished closes it.
  if (!session || !belongsTo(*session, connection, ticketId) || session->stopping) return {};
  session->stopping = true;
  return {StopMic{true}};
}

DeviceListening::Effects DeviceListening::start(std::string_view connection, std::string_view ticketId,
                                                bool canListen, Date now) {
  // A refused start still answers, telling the phone that listening is off.
  if (!canListen) return {listenMessage(ticketId, false, connection)};
  // A repeated start of the running dictation only confirms it; one arriving while stopping opens
  // a new session.
  if (session && belongsTo(*session, connection, ticketId) && !session->stopping) {
    return {listenMessage(ticketId, true, connection)};
  }
  Effects effects;
  // The microphone goes straight on to the new dictation, so the old one is
  // closed towards its phone without stopping it.
  if (session) appendClosing(effects, *session);
  session = Session{std::string(connection), std::string(ticketId), now, {}, {}, false};
  effects.emplace_back(StartMic{});
  effects.emplace_back(listenMessage(ticketId, true, connection));
  return effects;
}

DeviceListening::Effects DeviceListening::heard(std::string_view text) {
  if (!session) return {};
  session->text = std::string(text);
  // Only changed text goes out, so hearing "hi" twice sends one transcript.
  if (session->text == session->sentText) return {};
  session->sentText = session->text;
  return {transcriptMessage(*session, false)};
}

DeviceListening::Effects DeviceListening::finished(std::string_view connection, std::string_view ticketId,
                                                   const std::optional<std::string>& finalText) {
  // Ignored unless a stop was asked for; without finalText, the last heard text is sent as final.
  if (!session || !belongsTo(*session, connection, ticketId) || !session->stopping) return {};
  if (finalText) session->text = *finalText;
  Effects effects;
  appendClosing(effects, *session);
  session.reset();
  return effects;
}

DeviceListening::Effects DeviceListening::abort() {
  if (!session) return {};
  Effects effects{StopMic{false}};
  appendClosing(effects, *session);
  session.reset();
  return effects;
}

DeviceListening::Effects DeviceListening::connectionClosed(std::string_view connection) {
  // The phone is gone, so nothing is sent to it.
  if (!session || session->connectionID != connection) return {};
  session.reset();
  return {StopMic{false}};
}

DeviceListening::Effects DeviceListening::expire(Date now) {
  if (!session || session->stopping) return {};
  // Counts seconds since startedAt: a session started at 100 s is stopped by the first call at or
  // after 100 + longest, and only once, since stopping is then set.
  if (now.secondsSince1970() - session->startedAt.secondsSince1970() < longest) return {};
  session->stopping = true;
  return {StopMic{true}};
}

}  // namespace Kestrel
