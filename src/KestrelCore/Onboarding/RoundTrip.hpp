#pragma once
// After setup, three lines that prove the loop works: a circle made on the
// phone arrived as a ticket, an agent read it, and (optionally) the wake word
// was heard. Pure: the host passes the moments.

#include <optional>
#include <string>
#include <string_view>

#include "KestrelCore/Onboarding/SetupLine.hpp"
#include "KestrelProtocol/Support/Date.hpp"

namespace Kestrel {

struct RoundTripInput {
  Date startedAt;
  std::optional<Date> ticketAt;  // the latest ticket
  std::optional<std::string> ticketApp;
  std::optional<Date> agentCalledAt;  // an agent last asked for a ticket
  std::optional<std::string> agentName;
  std::optional<Date> wakeHeardAt;

  bool operator==(const RoundTripInput&) const = default;
};

struct RoundTripState {
  // The line the person pastes into an agent.
  static constexpr std::string_view agentLine = "check QUIBO's latest ticket";

  SetupLine circle;
  SetupLine agent;
  SetupLine voice;

  // The circle arrived and an agent read it; the voice line is optional.
  bool proved() const { return circle.tick == SetupTick::done && agent.tick == SetupTick::done; }

  bool operator==(const RoundTripState&) const = default;
};

namespace RoundTrip {

// Only moments at or after the start count; an agent call counts from the
// ticket's own moment on.
RoundTripState state(const RoundTripInput& input);

}  // namespace RoundTrip
}  // namespace Kestrel
