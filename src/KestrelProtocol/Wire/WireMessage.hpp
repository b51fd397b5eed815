#pragma once
// The messages of the Mac and the phone-side helpers. Each is one flat JSON
// object: "type" names the case and the sibling keys carry its payload.
//
// A case is a record whose fields are its payload keys, listed in the order
// they are written, and whose `wireType` is its "type" text; the variant
// lists the cases in their declared order, with `Unknown` last. Decoding
// picks the case by the whole "type" text (case-sensitive); a text no case
// claims reads as `Unknown` carrying it, and no other key is read then.
//
// Within a case a key is required, defaulted (missing or null gives the
// member's initial value, a wrong type fails) or optional (missing or null
// is absent, absent is not written), as its record lists it. A case whose
// payload may come from a newer peer in a shape this build cannot read
// (`unknownWhenUnreadable`) reads as `Unknown` carrying its type instead of
// failing; every other payload failure fails the message.
//
// Payload records named like their case (a ticket, a destination, a live
// command or result) are spelled with their namespace inside this type.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "KestrelProtocol/Diagnostics/DiagnosticCheck.hpp"
#include "KestrelProtocol/Diagnostics/DiagnosticReport.hpp"
#include "KestrelProtocol/Model/LiveCommand.hpp"
#include "KestrelProtocol/Model/Rect.hpp"
#include "KestrelProtocol/Model/Ticket.hpp"
#include "KestrelProtocol/Support/Record.hpp"
#include "KestrelProtocol/Wire/CaptureResult.hpp"
#include "KestrelProtocol/Wire/ClientInfo.hpp"
#include "KestrelProtocol/Wire/Destination.hpp"
#include "KestrelProtocol/Wire/MacInfo.hpp"

namespace Kestrel {

struct WireMessage {
  // A helper introduces itself.
  struct Hello {
    static constexpr std::string_view wireType = "hello";

    std::int64_t protocol = 0;  // any version reads; comparing them is the hosts' business
    ClientInfo client;

    KESTREL_RECORD(Hello)
  };

  struct Ticket {
    static constexpr std::string_view wireType = "ticket";

    Kestrel::Ticket ticket;

    KESTREL_RECORD(Ticket)
  };

  struct RequestDiagnostics {
    static constexpr std::string_view wireType = "requestDiagnostics";

    KESTREL_RECORD(RequestDiagnostics)
  };

  struct Ping {
    static constexpr std::string_view wireType = "ping";

    KESTREL_RECORD(Ping)
  };

  // The one payload that writes an absent value: "reason" goes out as null,
  // as the helpers have always been sent it.
  struct VoiceStatus {
    static constexpr std::string_view wireType = "voiceStatus";

    std::string state = "unavailable";
    std::optional<std::string> reason;

    KESTREL_RECORD(VoiceStatus)
  };

  struct DockMoved {
    static constexpr std::string_view wireType = "dockMoved";

    std::string edge = "bottom";
    std::string cause = "drag";

    KESTREL_RECORD(DockMoved)
  };

  // The Mac's answer to "hello"; a Mac that sends no "features" has every
  // switch unsaid and voice on the Mac off.
  struct Welcome {
    static constexpr std::string_view wireType = "welcome";

    std::int64_t protocol = 0;
    MacInfo mac;
    Features features;
    std::optional<Kestrel::Destination> destination;

    KESTREL_RECORD(Welcome)
  };

  struct Destination {
    static constexpr std::string_view wireType = "destination";

    std::optional<Kestrel::Destination> destination;

    KESTREL_RECORD(Destination)
  };

  struct Destinations {
    static constexpr std::string_view wireType = "destinations";

    std::optional<std::string> current;
    std::vector<Kestrel::Destination> options;

    KESTREL_RECORD(Destinations)
  };

  // How handing a ticket on went. Here "destination" is the chosen
  // destination's text, not a destination object.
  struct Ack {
    static constexpr std::string_view wireType = "ack";

    std::string ticketId;
    AckStatus status = AckStatus::failed;
    std::optional<std::string> destination;
    std::string message;

    KESTREL_RECORD(Ack)
  };

  struct Edited {
    static constexpr std::string_view wireType = "edited";

    std::string ticketId;
    std::string file;

    KESTREL_RECORD(Edited)
  };

  struct Listen {
    static constexpr std::string_view wireType = "listen";

    std::string ticketId;
    bool active = false;

    KESTREL_RECORD(Listen)
  };

  struct Transcript {
    static constexpr std::string_view wireType = "transcript";

    std::string ticketId;
    std::string text;
    bool final = false;

    KESTREL_RECORD(Transcript)
  };

  // The helper's own health-check rows.
  struct Diagnostics {
    static constexpr std::string_view wireType = "diagnostics";

    std::vector<DiagnosticCheck> checks;

    KESTREL_RECORD(Diagnostics)
  };

  struct Pong {
    static constexpr std::string_view wireType = "pong";

    KESTREL_RECORD(Pong)
  };

  struct ClipRequest {
    static constexpr std::string_view wireType = "clipRequest";

    std::int64_t seconds = 30;
    std::string source = "voice";
    std::optional<std::string> note;
    std::optional<std::string> id;

    KESTREL_RECORD(ClipRequest)
  };

  struct RequestVoicePermission {
    static constexpr std::string_view wireType = "requestVoicePermission";

    KESTREL_RECORD(RequestVoicePermission)
  };

  struct RecordControl {
    static constexpr std::string_view wireType = "recordControl";

    std::string action = "toggle";

    KESTREL_RECORD(RecordControl)
  };

  // The Mac's offer of a new pairing.
  struct Pair {
    static constexpr std::string_view wireType = "pair";

    std::string relayURL;
    std::string pairID;
    std::string macPublicKey;

    KESTREL_RECORD(Pair)
  };

  // The phone's answer to an offer of a new pairing: its new X25519 public
  // key, standard base64 of 32 bytes.
  struct PairAck {
    static constexpr std::string_view wireType = "pairAck";

    std::string devicePublicKey;

    KESTREL_RECORD(PairAck)
  };

  // One sealed frame of the secure channel: the box opens only under its
  // pairing, direction, link and counter.
  struct EncryptedFrame {
    static constexpr std::string_view wireType = "encryptedFrame";

    std::string pairID;
    std::int64_t counter = 0;
    std::string nonce;  // standard base64 of 12 bytes
    std::string box;    // standard base64 of the ciphertext and its 16-byte tag

    KESTREL_RECORD(EncryptedFrame)
  };

  struct OutboxFlush {
    static constexpr std::string_view wireType = "outboxFlush";

    std::int64_t count = 0;

    KESTREL_RECORD(OutboxFlush)
  };

  struct ChunkAck {
    static constexpr std::string_view wireType = "chunkAck";

    std::string messageId;
    std::int64_t next = 0;

    KESTREL_RECORD(ChunkAck)
  };

  // A command this build cannot read (a newer action, say) must not run as
  // anything else, nor end the link: it reads as unknown.
  struct LiveCommand {
    static constexpr std::string_view wireType = "liveCommand";
    static constexpr bool unknownWhenUnreadable = true;

    Kestrel::LiveCommand command;

    KESTREL_RECORD(LiveCommand)
  };

  struct LiveResult {
    static constexpr std::string_view wireType = "liveResult";

    Kestrel::LiveResult result;

    KESTREL_RECORD(LiveResult)
  };

  struct LiveStop {
    static constexpr std::string_view wireType = "liveStop";

    std::string reason = "touch";
    std::optional<std::string> commandId;

    KESTREL_RECORD(LiveStop)
  };

  struct LiveState {
    static constexpr std::string_view wireType = "liveState";

    bool active = false;
    std::optional<std::string> agent;
    std::optional<std::string> reason;

    KESTREL_RECORD(LiveState)
  };

  struct CaptureRequest {
    static constexpr std::string_view wireType = "captureRequest";

    std::string id;
    Kestrel::Rect rect;
    std::optional<std::vector<Kestrel::Rect>> rects;
    std::optional<std::string> note;

    KESTREL_RECORD(CaptureRequest)
  };

  struct CaptureResponse {
    static constexpr std::string_view wireType = "captureResponse";

    CaptureResult result;

    KESTREL_RECORD(CaptureResponse)
  };

  struct RecordStatus {
    static constexpr std::string_view wireType = "recordStatus";

    std::string state = "idle";
    std::optional<std::int64_t> elapsedMs;

    KESTREL_RECORD(RecordStatus)
  };

  struct TimeSync {
    static constexpr std::string_view wireType = "timeSync";

    double t0 = 0;
    std::optional<double> t1;

    KESTREL_RECORD(TimeSync)
  };

  // A helper's failure report. One this build cannot read is unknown, not a
  // failure: a report arrives when something already went wrong, and must
  // not end the link that carries it.
  struct Diagnostic {
    static constexpr std::string_view wireType = "diagnostic";
    static constexpr bool unknownWhenUnreadable = true;

    DiagnosticReport report;

    KESTREL_RECORD(Diagnostic)
  };

  // A type this build does not know; its JSON form is "type" alone.
  struct Unknown {
    std::string type;

    KESTREL_RECORD(Unknown)
  };

  using Case = std::variant<Hello, Ticket, RequestDiagnostics, Ping, VoiceStatus, DockMoved, Welcome, Destination,
                            Destinations, Ack, Edited, Listen, Transcript, Diagnostics, Pong, ClipRequest,
                            RequestVoicePermission, RecordControl, Pair, PairAck, EncryptedFrame, OutboxFlush, ChunkAck,
                            LiveCommand, LiveResult, LiveStop, LiveState, CaptureRequest, CaptureResponse,
                            RecordStatus, TimeSync, Diagnostic, Unknown>;
  Case value;

  // Every key a message's payload may use besides "type": one closed set, so
  // that two cases sharing a key share its name.
  static constexpr std::array<std::string_view, 46> keys = {
      "type",    "protocol", "client",   "ticket",    "mac",     "features", "destination", "ticketId",
      "status",  "message",  "file",     "active",    "text",    "final",    "checks",      "seconds",
      "source",  "note",     "state",    "reason",    "id",      "action",   "relayURL",    "pairID",
      "macPublicKey", "devicePublicKey", "counter", "nonce", "box", "count", "messageId", "next",
      "command", "result",   "elapsedMs", "t0",       "t1",      "current",  "options",     "rect",
      "rects",   "report",   "agent",    "commandId", "edge",    "cause"};

  // The "type" text: the case's, or the one an `Unknown` carries.
  std::string_view type() const;

  // Same case and equal payloads; hashing feeds the case, then the payload.
  KESTREL_RECORD(WireMessage)
};

namespace KestrelJSON {

// Compact, keys in each case's order, "/" written plain: the bytes that are
// sent and sealed. Throws EncodingError when a payload has no JSON form.
std::string encode(const WireMessage& message);
// Throws DecodingError for bytes that are not a JSON object with a "type"
// text and the keys its case requires.
WireMessage decode(std::string_view json);

}  // namespace KestrelJSON
}  // namespace Kestrel
