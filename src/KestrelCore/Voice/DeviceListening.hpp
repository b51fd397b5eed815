#pragma once
// The one phone dictation in progress, across all connected phones. The host
// feeds in listen requests, the recogniser's text, closed connections and the
// clock; the answers are effects in the order the host must carry them out.
// The reducer owns no microphone, recogniser or connection.
//
// A listen request turns on this Mac's microphone, so the host passes as
// `canListen` what HandsFree::mayAnswerListenRequest allows, and feeds in
// requests only from approved device links. The ticket id a phone sends is
// only echoed back to that phone.

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "KestrelProtocol/Support/Date.hpp"
#include "KestrelProtocol/Wire/WireMessage.hpp"

namespace Kestrel {

struct DeviceListening {
  static constexpr double longest = 120;  // seconds
  static constexpr std::size_t longestTicketID = 200;  // user-perceived characters

  struct Session {
    std::string connectionID;
    std::string ticketId;
    Date startedAt;
    std::string text;
    std::string sentText;
    bool stopping = false;
    bool operator==(const Session&) const = default;
  };

  // With `flush` the recogniser finishes and its last words come back
  // through finished(); without it the audio is dropped.
  struct StopMic {
    bool flush = false;
    bool operator==(const StopMic&) const = default;
  };
  struct Send {
    WireMessage message;
    std::string to;
    bool operator==(const Send&) const = default;
  };
  struct StartMic {
    bool operator==(const StartMic&) const = default;
  };
  using Effect = std::variant<StopMic, Send, StartMic>;
  using Effects = std::vector<Effect>;

  std::optional<Session> session;

  Effects handle(std::string_view connection, std::string_view ticketId, bool active, bool canListen, Date now);
  Effects heard(std::string_view text);
  Effects finished(std::string_view connection, std::string_view ticketId, const std::optional<std::string>& finalText);
  Effects abort();
  Effects connectionClosed(std::string_view connection);
  Effects expire(Date now);

  bool operator==(const DeviceListening&) const = default;

 private:
  Effects start(std::string_view connection, std::string_view ticketId, bool canListen, Date now);
};

}  // namespace Kestrel
