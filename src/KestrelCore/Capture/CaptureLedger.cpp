/*
 * Keeps each unsettled request id with the connection it was sent on. ask() adds or replaces an
 * entry, while receive(), expire() and closed() each remove entries, so whichever of them reaches
 * a request first settles it and the others then find nothing.
 */
#include "KestrelCore/Capture/CaptureLedger.hpp"

#include <utility>

namespace Kestrel {

CaptureLedger::Outcome CaptureLedger::Outcome::answered(CaptureResult result) {
  Outcome outcome;
  outcome.kind_ = Kind::answered;
  outcome.result_ = std::move(result);
  return outcome;
}

CaptureLedger::Outcome CaptureLedger::Outcome::declined(std::string message) {
  Outcome outcome;
  outcome.kind_ = Kind::declined;
  outcome.message_ = std::move(message);
  return outcome;
}

CaptureLedger::Outcome CaptureLedger::Outcome::ignored() { return Outcome(); }

void CaptureLedger::ask(std::string id, std::string connectionID) {
  open_.insert_or_assign(std::move(id), std::move(connectionID));
}

CaptureLedger::Outcome CaptureLedger::receive(const CaptureResult& result, std::string_view connectionID) {
  const auto request = open_.find(result.id);
  // A reply from another connection returns before the erase, so the asked phone's own reply can
  // still settle the request later.
  if (request == open_.end() || request->second != connectionID) return Outcome::ignored();
  // The entry is erased before the answer is judged, so a repeated reply with the same id is
  // ignored.
  open_.erase(request);
  if (result.ok) return Outcome::answered(result);
  // An empty reason is still the phone's own answer; only a missing one is
  // filled in.
  return Outcome::declined(result.message ? *result.message : std::string(noReason));
}

bool CaptureLedger::expire(std::string_view id) {
  const auto request = open_.find(id);
  if (request == open_.end()) return false;
  open_.erase(request);
  return true;
}

std::vector<std::string> CaptureLedger::closed(std::string_view connectionID) {
  std::vector<std::string> ids;
  for (auto request = open_.begin(); request != open_.end();) {
    if (request->second == connectionID) {
      ids.push_back(request->first);
      // erase hands back the next entry, so the loop never advances an erased iterator.
      request = open_.erase(request);
    } else {
      ++request;
    }
  }
  return ids;
}

}  // namespace Kestrel
