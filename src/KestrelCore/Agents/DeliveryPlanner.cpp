/*
 * Turns the boolean results of the host's copy and paste callbacks into a delivery's route, the
 * status sent to the phone and the message the user reads.
 */
#include "KestrelCore/Agents/DeliveryPlanner.hpp"

#include "KestrelProtocol/Internal/RecordCoding.hpp"

namespace Kestrel {

KESTREL_DEFINE_RECORD(DeliveryOutcome, KESTREL_FIELD(route), KESTREL_FIELD(status), KESTREL_FIELD(message))

DeliveryOutcome DeliveryPlanner::deliver(const std::optional<AgentSession>& to,
                                         const std::function<bool(const AgentSession&)>& paste,
                                         const std::function<bool()>& copy) const {
  // Copy runs before the paste is tried, whatever happens next.
  const bool copied = copy();
  if (to && paste(*to)) {
    return {DeliveryRoute::paste, AckStatus::delivered, "Sent to " + std::string(displayName(to->client))};
  }
  // Reached when pasting failed or there was no session, and copying failed too: only the saved
  // ticket remains.
  if (!copied) return {DeliveryRoute::folder, AckStatus::saved, "Saved to your tickets folder."};
  std::string message;
  // The failed-paste prefix appears only when a session was named. With no session the message is
  // just the copy notice.
  if (to) message = "Couldn't reach " + std::string(displayName(to->client)) + ". ";
  message += "Copied. Paste into any AI.";
  return {DeliveryRoute::clipboard, AckStatus::copied, std::move(message)};
}

}  // namespace Kestrel
