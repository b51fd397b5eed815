/*
 * Turns the host's moments into the three round-trip lines, each either done or still waiting.
 * Every moment is checked against the start, and the agent moment also against the ticket, so
 * events left over from before this run never tick a line.
 */
#include "KestrelCore/Onboarding/RoundTrip.hpp"

namespace Kestrel::RoundTrip {

RoundTripState state(const RoundTripInput& input) {
  std::optional<Date> ticket;
  // A ticket older than the start is ignored; a ticket exactly at the start counts.
  if (input.ticketAt && *input.ticketAt >= input.startedAt) ticket = input.ticketAt;
  const std::string pasteThis = "Paste this into your agent: " + std::string(RoundTripState::agentLine);

  RoundTripState result;
  if (ticket) {
    result.circle = {SetupTick::done, "A ticket from " + input.ticketApp.value_or("your phone") + " arrived",
                     "It went to your clipboard."};
    // The agent call must come at or after the ticket: a call at 10 s for a ticket at 12 s leaves
    // the line active.
    if (input.agentCalledAt && *input.agentCalledAt >= *ticket) {
      result.agent = {SetupTick::done, input.agentName.value_or("Your agent") + " read it",
                      "Your agent can get tickets, files and lines from QUIBO."};
    } else {
      result.agent = {SetupTick::active, "Your agent can read it", pasteThis};
    }
  } else {
    result.circle = {SetupTick::active, "Circle anything on your phone now",
                     "Three-finger tap, circle, then Send. It goes to your clipboard for now."};
    // Before any ticket the agent line is upcoming rather than active, but it already shows the
    // paste line.
    result.agent = {SetupTick::upcoming, "Your agent can read it", pasteThis};
  }

  // A wake heard before the start leaves the voice line upcoming.
  if (input.wakeHeardAt && *input.wakeHeardAt >= input.startedAt) {
    result.voice = {SetupTick::done, "Heard you", std::nullopt};
  } else {
    result.voice = {SetupTick::upcoming, "Say \u201CQUIBO\u201D (optional)", "To try voice: say QUIBO, then clip that."};
  }
  return result;
}

}  // namespace Kestrel::RoundTrip
