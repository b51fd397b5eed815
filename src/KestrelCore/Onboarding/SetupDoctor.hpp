#pragma once
// While a setup step waits for something to happen, what is in the way: one
// of the Doctor's own problem rows passed on unchanged, or a row made for the
// setup (ids beginning "setup-"). Each step keeps quiet until its patience
// has run out, so a normal wait shows no warning. Pure: the host passes the
// time waited and the facts.

#include <optional>
#include <string>

#include "KestrelCore/Doctor/DoctorFacts.hpp"
#include "KestrelCore/Onboarding/HelperState.hpp"
#include "KestrelCore/Onboarding/PhoneSetup.hpp"
#include "KestrelCore/Onboarding/SetupStep.hpp"
#include "KestrelProtocol/Diagnostics/DiagnosticCheck.hpp"

namespace Kestrel {

// What the host knows about the step in progress.
struct SetupContext {
  std::optional<std::string> projectName;
  HelperState helper = HelperState::unknown;
  PhoneSetupState state;  // the phone step's result
  double waited = 0;      // seconds the step has been waiting
  bool ticketArrived = false;

  bool operator==(const SetupContext&) const = default;
};

namespace SetupDoctor {

// Seconds a step waits before it may report.
double patience(SetupStep step);

// At most one finding. A wait that is not a number is never long enough.
std::optional<DiagnosticCheck> reason(SetupStep step, const SetupContext& context, const DoctorFacts& facts);

}  // namespace SetupDoctor
}  // namespace Kestrel
