/*
 * Turns the Doctor's rows into fix plans and sorts them for a fix-all pass. plan skips rows that
 * are neither warning nor failing, then lets judge choose a class, a repair and whether review is
 * needed. effectiveClass demotes an automatic plan whose repair is in the given-up set. fixAll
 * splits the plans into commands to run and the rest. action and repair translate between a
 * DoctorRepair and its action string through traits.
 */
#include "KestrelCore/Doctor/DoctorClassifier.hpp"

#include "KestrelProtocol/Internal/RecordCoding.hpp"

namespace Kestrel {

KESTREL_DEFINE_RECORD_EQUALITY(DoctorFixPlan, KESTREL_FIELD(checkID), KESTREL_FIELD(fixClass), KESTREL_FIELD(repair),
                               KESTREL_FIELD(action), KESTREL_FIELD(needsReview))

KESTREL_DEFINE_RECORD_EQUALITY(DoctorClassifier::FixAll, KESTREL_FIELD(run), KESTREL_FIELD(rest))

DoctorFixClass DoctorFixPlan::effectiveClass(const std::set<DoctorRepair>& gaveUp) const {
  if (fixClass != DoctorFixClass::automatic) return fixClass;
  if (!repair || !gaveUp.contains(*repair)) return DoctorFixClass::automatic;
  // A given-up repair becomes a one-click fix when the row has an action to offer, and an
  // explanation otherwise. For example, an mcp row with an action becomes oneClick once restartMCP
  // has been given up.
  return action ? DoctorFixClass::oneClick : DoctorFixClass::explain;
}

namespace DoctorClassifier {
namespace {

bool startsWithAny(std::string_view text, std::initializer_list<std::string_view> prefixes) {
  for (std::string_view prefix : prefixes) {
    if (text.starts_with(prefix)) return true;
  }
  return false;
}

struct Verdict {
  DoctorFixClass fixClass;
  std::optional<DoctorRepair> repair;
  bool needsReview;
};

// The first rule that matches decides. Known ids with an action their rule
// does not name fall through to the rules for any row.
Verdict judge(std::string_view id, const std::optional<std::string>& action) {
  using C = DoctorFixClass;
  using R = DoctorRepair;
  // This check is false whenever the row has no action.
  const auto is = [&](std::string_view wanted) { return action && *action == wanted; };
  if (id == "device-server") {
    if (is("restart:device-server")) return {C::automatic, R::restartDeviceServer, false};
    // macOS must let the application onto the network first; only the
    // person can.
    if (is("open-settings:local-network")) return {C::explain, R::reregisterBonjour, false};
    // Reached only when no action is present; device-server rows with any other action fall
    // through to the later rules.
    if (!action) return {C::automatic, R::reregisterBonjour, false};
  }
  // The mcp and relay-link rows are automatic whatever their action.
  if (id == "mcp") return {C::automatic, R::restartMCP, false};
  if (id == "mcp-bridge" && is("run:bridge")) return {C::automatic, R::rewriteBridge, false};
  if (id == "agents" && is("restore:agents")) return {C::automatic, R::restoreAgents, false};
  if (id == "agents" && is("connect:agents")) return {C::oneClick, std::nullopt, false};
  if (id == "adb" && is("run:adb-reverse")) return {C::automatic, R::relinkAndroid, false};
  if (id == "index" && is("run:reindex")) return {C::automatic, R::reindexProject, false};
  if (id == "index" && is("choose:project")) return {C::oneClick, std::nullopt, true};
  if (id == "relay-link") return {C::automatic, R::reconnectRelay, false};
  if (id == "exact" || id == "rn") return {C::oneClick, std::nullopt, true};
  // A device-server row with "update:helper" also starts with "device-" and lands here.
  if (id.starts_with("device-") && is("update:helper")) return {C::oneClick, std::nullopt, true};
  if (!action) return {C::explain, std::nullopt, false};
  if (startsWithAny(*action, {"open-settings:", "explain:"})) return {C::explain, std::nullopt, false};
  // For example, "install:x" gives a one-click fix with review, while an unlisted prefix such as
  // "run:x" gives a one-click fix without review.
  if (startsWithAny(*action, {"install:", "update:", "choose:"})) return {C::oneClick, std::nullopt, true};
  return {C::oneClick, std::nullopt, false};
}

}  // namespace

std::optional<DoctorFixPlan> plan(const DiagnosticCheck& row) {
  // Any status other than warning or failing yields no plan.
  if (row.status != DiagnosticCheck::Status::warning && row.status != DiagnosticCheck::Status::failing) {
    return std::nullopt;
  }
  const Verdict verdict = judge(row.id, row.action);
  return DoctorFixPlan{row.id, verdict.fixClass, verdict.repair, row.action, verdict.needsReview};
}

FixAll fixAll(const std::vector<DiagnosticCheck>& rows, const std::set<DoctorRepair>& gaveUp) {
  FixAll result;
  std::set<std::string> taken;
  for (const DiagnosticCheck& row : rows) {
    std::optional<DoctorFixPlan> found = plan(row);
    if (!found) continue;
    // A plan goes to rest if it is explain-only after demotion, needs review, or has no action.
    // Only the first plan for each action string goes to run; later plans with the same action
    // appear in neither list.
    if (found->effectiveClass(gaveUp) == DoctorFixClass::explain || found->needsReview || !found->action) {
      result.rest.push_back(std::move(*found));
    } else if (taken.insert(*found->action).second) {
      // One command runs each action once, whichever rows share it.
      result.run.push_back(std::move(*found));
    }
  }
  return result;
}

std::optional<std::string> action(DoctorRepair repair) {
  const std::string_view text = traits(repair).action;
  // An empty action string in traits means the repair has no action.
  if (text.empty()) return std::nullopt;
  return std::string(text);
}

// Scans every case in order, and the first whose non-empty action equals the argument wins, so an
// empty argument never matches.
std::optional<DoctorRepair> repair(std::string_view forAction) {
  for (const DoctorRepair candidate : allCases<DoctorRepair>()) {
    if (const std::string_view text = traits(candidate).action; !text.empty() && text == forAction) return candidate;
  }
  return std::nullopt;
}

}  // namespace DoctorClassifier
}  // namespace Kestrel
