/*
 * Gives the ticket context, ranked destination and plan types their JSON field lists, and flattens
 * a plan into one list in display order.
 */
#include "KestrelCore/Agents/DestinationPlan.hpp"

#include "KestrelProtocol/Internal/RecordCoding.hpp"

namespace Kestrel {

// files and all of the plan's lists and flags are marked defaulted, unlike the ranked
// destination's fields.
KESTREL_DEFINE_RECORD(TicketContext, KESTREL_FIELD(projectRoot), KESTREL_FIELD(gitBranch),
                      KESTREL_FIELD(files).defaulted())
KESTREL_DEFINE_RECORD(RankedDestination, KESTREL_FIELD(session), KESTREL_FIELD(title), KESTREL_FIELD(subtitle),
                      KESTREL_FIELD(reason), KESTREL_FIELD(score), KESTREL_FIELD(sameProject),
                      KESTREL_FIELD(isBusy))
KESTREL_DEFINE_RECORD(DestinationPlan, KESTREL_FIELD(suggested), KESTREL_FIELD(sameProject).defaulted(),
                      KESTREL_FIELD(others).defaulted(), KESTREL_FIELD(extras).defaulted(),
                      KESTREL_FIELD(confident).defaulted())

std::vector<RankedDestination> DestinationPlan::all() const {
  std::vector<RankedDestination> out;
  // The extra slot is for the suggestion, which may be absent.
  out.reserve(sameProject.size() + others.size() + 1);
  if (suggested) out.push_back(*suggested);
  out.insert(out.end(), sameProject.begin(), sameProject.end());
  out.insert(out.end(), others.begin(), others.end());
  return out;
}

}  // namespace Kestrel
