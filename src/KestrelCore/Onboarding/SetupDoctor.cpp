/*
 * For a waiting setup step, picks at most one finding to show. Problems runs the Doctor and keeps
 * only its warning and failing rows, in the Doctor's order; each step's helper either asks it for
 * a row by id or builds its own warning row. The run step applies its own timing tiers, while
 * every other step passes one shared patience check in reason before its helper runs. Problems is
 * built only for the steps that need Doctor rows.
 */
#include "KestrelCore/Onboarding/SetupDoctor.hpp"

#include <algorithm>
#include <string_view>
#include <vector>

#include "KestrelCore/Doctor/Doctor.hpp"
#include "KestrelProtocol/Support/UnicodeText.hpp"

namespace Kestrel::SetupDoctor {
namespace {

using Status = DiagnosticCheck::Status;

// The run step reports a device server that is only warming up, and a local
// network that keeps the app away, from here on.
constexpr double slowStart = 45;
// ... and that no app has said hello at all from here on.
constexpr double noHello = 90;

// False for NaN, so a wait that is not a number is never long enough.
bool waitedAtLeast(double waited, double seconds) { return waited >= seconds; }

class Problems {
 public:
  // The Doctor runs inside the constructor, so each Problems built repeats the whole check.
  explicit Problems(const DoctorFacts& facts) {
    for (DiagnosticCheck& row : Doctor::run(facts)) {
      if (row.status == Status::warning || row.status == Status::failing) rows_.push_back(std::move(row));
    }
  }

  // The first problem with this id.
  std::optional<DiagnosticCheck> first(std::string_view id) const {
    // Returns a copy of the earliest matching row in the Doctor's order.
    const auto found = std::find_if(rows_.begin(), rows_.end(), [&](const DiagnosticCheck& row) { return row.id == id; });
    if (found == rows_.end()) return std::nullopt;
    return *found;
  }

 private:
  std::vector<DiagnosticCheck> rows_;
};

DiagnosticCheck setupRow(std::string id, std::string title, std::string detail, std::string fix,
                         std::optional<std::string> action = std::nullopt) {
  // Every row made here is a warning; its status cannot be chosen.
  return DiagnosticCheck{std::move(id), std::move(title), Status::warning, std::move(detail), std::move(fix),
                         std::move(action)};
}

// Tiers by time waited: a failing device server shows at once; below 30 s nothing else; from 45 s
// a device-server warning; then, only with the helper in place, a local-network problem from 45 s
// and the no-hello row from 90 s. Trace: 35 s, helper installed, server warning present gives
// nothing, since 35 is below both 45 and 90.
std::optional<DiagnosticCheck> runReason(const SetupContext& context, const Problems& problems,
                                         const std::string& name) {
  const std::optional<DiagnosticCheck> server = problems.first("device-server");
  if (server && server->status == Status::failing) return server;
  if (!waitedAtLeast(context.waited, patience(SetupStep::run))) return std::nullopt;
  if (server && waitedAtLeast(context.waited, slowStart)) return server;
  // While the helper is neither installed nor unneeded, nothing after this line is reported,
  // however long the wait.
  if (context.helper != HelperState::installed && context.helper != HelperState::notNeeded) return std::nullopt;
  if (waitedAtLeast(context.waited, slowStart)) {
    if (auto network = problems.first("local-network")) return network;
  }
  // At 90 s or more with no earlier finding, the row made here names the project.
  if (waitedAtLeast(context.waited, noHello)) {
    return setupRow("setup-no-hello", "No app has reached this Mac yet",
                    "QUIBO is in " + name + ", but no app has said hello.",
                    "Run the Debug build, not Release (Release leaves QUIBO out). If you just added QUIBO, rebuild. "
                    "Same Wi-Fi as this Mac, or a cable.");
  }
  return std::nullopt;
}

std::optional<DiagnosticCheck> connectReason(const SetupContext& context, const std::string& name) {
  const PhoneSetupState& state = context.state;
  // Speaks only when another app is shown; an app that is the project's ends it with nothing.
  if (!state.other || state.belonging) return std::nullopt;
  const std::string& app = state.other->appName;
  // The Release check comes before the mismatch check, ignores case, and applies even when the
  // match is undecided.
  if (state.other->configuration && UnicodeText::lowercased(*state.other->configuration) == "release") {
    return setupRow("setup-release-build", app + " is a Release build", "QUIBO is made for Debug builds.",
                    "Run the Debug scheme from Xcode, Android Studio or your dev server.");
  }
  // An undecided match gives nothing; only a definite mismatch names the other app and offers the
  // project-choosing action.
  if (state.match == IdentityMatch::no) {
    return setupRow("setup-wrong-app", PhoneSetup::otherAppConnected(app, name),
                    "QUIBO is set up for " + name + ", and " + app + " is a different app.",
                    "Choose " + app + "'s folder, or run " + name + " on your phone.", "choose:project");
  }
  return std::nullopt;
}

std::optional<DiagnosticCheck> circleReason(const SetupContext& context) {
  // Any shown app, the project's or another, means the phone is still there and only the circle is
  // missing; with neither, the phone is reported as gone.
  if (context.state.belonging || context.state.other) {
    return setupRow("setup-no-ticket", "No ticket yet", "QUIBO is waiting for a circle from your app.",
                    "Tap the screen with three fingers, circle something, say what's wrong, then press Send. Shaking "
                    "the phone works too.");
  }
  return setupRow("setup-phone-gone", "Your phone isn't connected any more",
                  "The app closed, or the phone left the network.", "Open your app again. It reconnects by itself.");
}

std::optional<DiagnosticCheck> agentReason(const Problems& problems) {
  // Doctor rows for these ids win in this order; the setup's own row appears only when none of
  // them is a problem.
  for (std::string_view id : {"mcp", "mcp-bridge", "agents"}) {
    if (auto problem = problems.first(id)) return problem;
  }
  return setupRow("setup-agent-silent", "Your agent hasn't asked yet",
                  "QUIBO is connected to your agent, which hasn't called it.",
                  "Paste the line into your agent. Some agents only see QUIBO in a new chat.");
}

}  // namespace

// Zero patience lets the helper and connect steps report at once; the run step's 30 s only opens
// its first tier.
double patience(SetupStep step) {
  switch (step) {
    case SetupStep::helper: return 0;
    case SetupStep::run: return 30;
    case SetupStep::connect: return 0;
    case SetupStep::circle: return 45;
    case SetupStep::agent: return 25;
  }
  return 0;
}

std::optional<DiagnosticCheck> reason(SetupStep step, const SetupContext& context, const DoctorFacts& facts) {
  const std::string name = PhoneSetup::projectName(context.projectName);
  // The run step skips the shared patience check because its failing-server tier must show before
  // any wait.
  if (step == SetupStep::run) return runReason(context, Problems(facts), name);
  if (!waitedAtLeast(context.waited, patience(step))) return std::nullopt;
  switch (step) {
    case SetupStep::helper:
      // Only an unknown helper state consults the Doctor, and only for its index row.
      if (context.helper == HelperState::unknown) return Problems(facts).first("index");
      return std::nullopt;
    case SetupStep::connect: return connectReason(context, name);
    case SetupStep::circle: return circleReason(context);
    case SetupStep::agent: return agentReason(Problems(facts));
    // Never reached: the run step returned above.
    case SetupStep::run: break;
  }
  return std::nullopt;
}

}  // namespace Kestrel::SetupDoctor
