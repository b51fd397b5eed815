/*
 * Tests how SetupDoctor::reason picks at most one DiagnosticCheck for a setup step. It works from
 * the step, a SetupContext holding the project name, HelperState, phone state and seconds waited,
 * and a set of DoctorFacts. Each step has a patience in seconds; findings that depend on waiting
 * stay silent until then. Rows taken from Doctor::run are passed through untouched, while the
 * setup's own rows name the project and the app. A second part checks RoundTrip::state, which
 * turns a start time and the times of a ticket, an agent call and a voice event into three lines
 * and a proved flag.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "KestrelCore/Doctor/Doctor.hpp"
#include "KestrelCore/Doctor/DoctorAudit.hpp"
#include "KestrelCore/Onboarding/RoundTrip.hpp"
#include "KestrelCore/Onboarding/SetupDoctor.hpp"

namespace Kestrel::SetupDoctorTests {
namespace {

using Status = DiagnosticCheck::Status;
using Step = SetupStep;
using Tick = SetupTick;

// Starts from the audit's healthy facts and applies one optional change. The fixtures below pass
// captureless lambdas, which convert to this function pointer.
DoctorFacts facts(void (*change)(DoctorFacts&) = nullptr) {
  DoctorFacts f = DoctorAudit::healthyFacts();
  if (change) change(f);
  return f;
}

// Each fixture breaks a single area, so a case's finding can be tied to that fact.
const DoctorFacts healthy = facts();
const DoctorFacts serverDown = facts([](DoctorFacts& f) { f.deviceServerListening = false; });
const DoctorFacts serverWarming = facts([](DoctorFacts& f) { f.bonjourAdvertising = false; });
const DoctorFacts phoneBlocked = facts([](DoctorFacts& f) { f.phoneLooksBlocked = true; });
const DoctorFacts noProject = facts([](DoctorFacts& f) { f.projectRoot.reset(); });
// Clearing the agents and marking the bridge missing makes the bridge row, not the agents row, the
// agent step's finding.
const DoctorFacts noAgents = facts([](DoctorFacts& f) {
  f.agentsDetected.clear();
  f.agentsConfigured.clear();
  f.bridge = BridgeState::missing;
});
const DoctorFacts agentsMissing = facts([](DoctorFacts& f) { f.agentsDetected.clear(); });
// With the MCP server down and no agents at the same time, the mcp row is expected ahead of the
// agents row.
const DoctorFacts mcpDown = facts([](DoctorFacts& f) {
  f.mcpServerListening = false;
  f.agentsDetected.clear();
});

// Every app here is Notes on the same phone with the same id; only the build configuration varies.
ConnectedApp app(std::optional<std::string> configuration) {
  return {"Sam's iPhone", "Notes", "com.notes", false, std::move(configuration), "Wi-Fi"};
}

// Sets just the other app, the belonging app and the match; everything else stays default.
PhoneSetupState showing(std::optional<ConnectedApp> other, std::optional<IdentityMatch> match,
                        std::optional<ConnectedApp> belonging = std::nullopt) {
  PhoneSetupState state;
  state.other = std::move(other);
  state.belonging = std::move(belonging);
  state.match = match;
  return state;
}

// Project "Shop" with the given helper state and wait; the final flag stays false throughout.
SetupContext context(HelperState helper, double waited, PhoneSetupState state = {}) {
  return {"Shop", helper, std::move(state), waited, false};
}

TEST(SetupDoctor, EachStepKeepsQuietUntilItsPatienceAndThenNamesOneProblem) {
  // Guards that the healthy facts raise no Doctor row, so any finding in a healthy case comes from
  // the setup's own rules.
  for (const DiagnosticCheck& row : Doctor::run(healthy)) ASSERT_EQ(row.status, Status::ok) << row.id;
  EXPECT_EQ(SetupDoctor::patience(Step::helper), 0);
  EXPECT_EQ(SetupDoctor::patience(Step::run), 30);
  EXPECT_EQ(SetupDoctor::patience(Step::connect), 0);
  EXPECT_EQ(SetupDoctor::patience(Step::circle), 45);
  EXPECT_EQ(SetupDoctor::patience(Step::agent), 25);

  // NaN fails every time comparison, so checks that wait stay quiet, as does the helper step's
  // project row. A device server that is down still shows, since it needs no wait.
  const double nan = std::nan("");
  // "RELEASE" in capitals still counts as a release build. The check reads the other app, so
  // belonging's "Release" raises nothing on connect.
  const PhoneSetupState release = showing(app("RELEASE"), IdentityMatch::no);
  const PhoneSetupState wrongApp = showing(app("Debug"), IdentityMatch::no);
  const PhoneSetupState unknownApp = showing(app(std::nullopt), IdentityMatch::unknown);
  const PhoneSetupState belonging = showing(std::nullopt, IdentityMatch::yes, app("Release"));
  struct Case {
    Step step;
    HelperState helper;
    double waited;
    const DoctorFacts* facts;
    PhoneSetupState state;
    std::string expected;  // the finding's id; empty for none
  };
  // On run, a device server that is down shows at once, while one only warming waits until 45 s.
  // The local-network row (from 45 s) and the no-hello row (from 90 s) need the helper installed
  // or not needed, and local-network wins when both apply. INFINITY counts as past every wait. On
  // connect, a release build outranks a wrong app, an unknown match raises nothing, and a negative
  // wait silences the step even with patience 0. On circle and agent, the rows named in the
  // comments are tried in order.
  const Case cases[] = {
      // run: a failing device server at once; a warming one from 45 s; nothing before 30 s.
      {Step::run, HelperState::installed, 0, &serverDown, {}, "device-server"},
      {Step::run, HelperState::installed, nan, &serverDown, {}, "device-server"},
      {Step::run, HelperState::installed, 29.9, &serverWarming, {}, ""},
      {Step::run, HelperState::installed, 30, &serverWarming, {}, ""},
      {Step::run, HelperState::notInstalled, 44.9, &serverWarming, {}, ""},
      {Step::run, HelperState::notInstalled, 45, &serverWarming, {}, "device-server"},
      // then only with the helper in place: the phone's local network from 45 s, no hello from 90 s.
      {Step::run, HelperState::installed, 44.9, &phoneBlocked, {}, ""},
      {Step::run, HelperState::installed, 45, &phoneBlocked, {}, "local-network"},
      {Step::run, HelperState::notInstalled, 120, &phoneBlocked, {}, ""},
      {Step::run, HelperState::partial, 120, &healthy, {}, ""},
      {Step::run, HelperState::unknown, 120, &healthy, {}, ""},
      {Step::run, HelperState::installed, 89.9, &healthy, {}, ""},
      {Step::run, HelperState::installed, 90, &healthy, {}, "setup-no-hello"},
      {Step::run, HelperState::notNeeded, 120, &healthy, {}, "setup-no-hello"},
      {Step::run, HelperState::notNeeded, 120, &phoneBlocked, {}, "local-network"},
      {Step::run, HelperState::installed, nan, &phoneBlocked, {}, ""},
      {Step::run, HelperState::installed, INFINITY, &healthy, {}, "setup-no-hello"},
      // helper: the project row, only while the helper's state is unknown.
      {Step::helper, HelperState::unknown, 0, &noProject, {}, "index"},
      {Step::helper, HelperState::unknown, -1, &noProject, {}, ""},
      {Step::helper, HelperState::unknown, nan, &noProject, {}, ""},
      {Step::helper, HelperState::unknown, 0, &healthy, {}, ""},
      {Step::helper, HelperState::notInstalled, 0, &noProject, {}, ""},
      // connect: a release build before the identity; a wrong app; an app that cannot be told.
      {Step::connect, HelperState::installed, 0, &healthy, release, "setup-release-build"},
      {Step::connect, HelperState::installed, 0, &healthy, wrongApp, "setup-wrong-app"},
      {Step::connect, HelperState::installed, 0, &healthy, unknownApp, ""},
      {Step::connect, HelperState::installed, 0, &healthy, belonging, ""},
      {Step::connect, HelperState::installed, 0, &healthy, {}, ""},
      {Step::connect, HelperState::installed, -0.1, &healthy, wrongApp, ""},
      // circle: from 45 s, by whether an app is connected.
      {Step::circle, HelperState::installed, 44.9, &healthy, unknownApp, ""},
      {Step::circle, HelperState::installed, 45, &healthy, unknownApp, "setup-no-ticket"},
      {Step::circle, HelperState::installed, 45, &healthy, belonging, "setup-no-ticket"},
      {Step::circle, HelperState::installed, 89.9, &healthy, {}, "setup-phone-gone"},
      // agent: from 25 s, the agent rows in order, else the setup's own.
      {Step::agent, HelperState::installed, 24.9, &mcpDown, {}, ""},
      {Step::agent, HelperState::installed, 25, &mcpDown, {}, "mcp"},
      {Step::agent, HelperState::installed, 25, &noAgents, {}, "mcp-bridge"},
      {Step::agent, HelperState::installed, 25, &agentsMissing, {}, "agents"},
      {Step::agent, HelperState::installed, 25, &healthy, {}, "setup-agent-silent"},
  };
  for (const Case& c : cases) {
    const std::optional<DiagnosticCheck> found =
        SetupDoctor::reason(c.step, context(c.helper, c.waited, c.state), *c.facts);
    // An empty id in the table stands for no finding. The message names the step, the wait and the
    // helper state.
    EXPECT_EQ(found ? found->id : "", c.expected)
        << rawValue(c.step) << " at " << c.waited << " s, helper " << static_cast<int>(c.helper);
  }

  // The Doctor's rows pass unchanged.
  const auto doctorRow = [](const DoctorFacts& f, std::string_view id) {
    for (const DiagnosticCheck& row : Doctor::run(f)) {
      if (row.id == id) return row;
    }
    return DiagnosticCheck{};
  };
  // The whole returned check must equal the Doctor's own row, not just its id.
  EXPECT_EQ(SetupDoctor::reason(Step::run, context(HelperState::installed, 0), serverDown),
            doctorRow(serverDown, "device-server"));
  // At 30 s the agent step is past its 25 s patience, so the mcp row comes through.
  EXPECT_EQ(SetupDoctor::reason(Step::agent, context(HelperState::installed, 30), mcpDown), doctorRow(mcpDown, "mcp"));
}

TEST(SetupDoctor, SetupRowsNameTheProjectAndTheApp) {
  // The result is dereferenced directly, so every call through this lambda must produce a finding.
  const auto reason = [](Step step, SetupContext c) { return *SetupDoctor::reason(step, c, healthy); };
  // A lower-case "debug" is not a release build, so this connect case reaches the wrong-app row.
  // Of the rows checked here, only wrong-app carries an action, "choose:project".
  SetupContext wrong = context(HelperState::installed, 0, showing(app("debug"), IdentityMatch::no));
  EXPECT_EQ(reason(Step::connect, wrong),
            (DiagnosticCheck{"setup-wrong-app", "Notes connected. That's not Shop.", Status::warning,
                             "QUIBO is set up for Shop, and Notes is a different app.",
                             "Choose Notes's folder, or run Shop on your phone.", "choose:project"}));
  // Without a project name, the detail falls back to "your project".
  wrong.projectName.reset();
  EXPECT_EQ(reason(Step::connect, wrong).detail, "QUIBO is set up for your project, and Notes is a different app.");
  // A Release build is flagged even when the app matches the identity.
  EXPECT_EQ(reason(Step::connect, context(HelperState::installed, 0, showing(app("Release"), IdentityMatch::yes))),
            (DiagnosticCheck{"setup-release-build", "Notes is a Release build", Status::warning,
                             "QUIBO is made for Debug builds.",
                             "Run the Debug scheme from Xcode, Android Studio or your dev server.", std::nullopt}));

  // At 90 s every step here is past its patience. With no app connected, the same context gives
  // no-hello on run, phone-gone on circle and agent-silent on agent.
  SetupContext waiting = context(HelperState::installed, 90);
  EXPECT_EQ(reason(Step::run, waiting),
            (DiagnosticCheck{"setup-no-hello", "No app has reached this Mac yet", Status::warning,
                             "QUIBO is in Shop, but no app has said hello.",
                             "Run the Debug build, not Release (Release leaves QUIBO out). If you just added QUIBO, "
                             "rebuild. Same Wi-Fi as this Mac, or a cable.",
                             std::nullopt}));
  waiting.projectName.reset();
  EXPECT_EQ(reason(Step::run, waiting).detail, "QUIBO is in your project, but no app has said hello.");
  EXPECT_EQ(reason(Step::circle, waiting),
            (DiagnosticCheck{"setup-phone-gone", "Your phone isn't connected any more", Status::warning,
                             "The app closed, or the phone left the network.",
                             "Open your app again. It reconnects by itself.", std::nullopt}));
  // An app with an unknown match still counts as connected, so circle waits for a ticket instead
  // of reporting the phone gone.
  EXPECT_EQ(reason(Step::circle, context(HelperState::installed, 45, showing(app("Debug"), IdentityMatch::unknown))),
            (DiagnosticCheck{"setup-no-ticket", "No ticket yet", Status::warning,
                             "QUIBO is waiting for a circle from your app.",
                             "Tap the screen with three fingers, circle something, say what's wrong, then press Send. "
                             "Shaking the phone works too.",
                             std::nullopt}));
  EXPECT_EQ(reason(Step::agent, waiting),
            (DiagnosticCheck{"setup-agent-silent", "Your agent hasn't asked yet", Status::warning,
                             "QUIBO is connected to your agent, which hasn't called it.",
                             "Paste the line into your agent. Some agents only see QUIBO in a new chat.",
                             std::nullopt}));
}

TEST(RoundTrip, TicketsCountFromTheStartAndAgentsFromTheTicket) {
  // Builds dates a given number of seconds from one fixed base, so cases can place events before,
  // at or after the start.
  const auto t = [](double seconds) { return Date::fromSecondsSince1970(1'800'000'000 + seconds); };
  const SetupLine waitingCircle{Tick::active, "Circle anything on your phone now",
                                "Three-finger tap, circle, then Send. It goes to your clipboard for now."};
  const SetupLine arrived{Tick::done, "A ticket from Shop arrived", "It went to your clipboard."};
  const std::string paste = "Paste this into your agent: check QUIBO's latest ticket";
  const SetupLine agentLater{Tick::upcoming, "Your agent can read it", paste};
  const SetupLine agentNow{Tick::active, "Your agent can read it", paste};
  const SetupLine read{Tick::done, "Codex read it", "Your agent can get tickets, files and lines from QUIBO."};
  const SetupLine voiceLater{Tick::upcoming, "Say \u201CQUIBO\u201D (optional)", "To try voice: say QUIBO, then clip that."};
  const SetupLine heard{Tick::done, "Heard you", std::nullopt};

  // Judging by the expected lines, each input lists the start, the ticket time, the app name, the
  // agent time, the agent name and the voice time.
  struct Case {
    const char* name;
    RoundTripInput input;
    RoundTripState expected;
    bool proved;
  };
  // A ticket counts from the start moment itself, and an agent call counts from the ticket's
  // moment. So an agent call one second before the ticket leaves the agent line active instead of
  // done. Voice is measured against the start: at the start it is heard, before it it is ignored.
  // Missing names fall back to "your phone" and "Your agent", and proved is true in exactly the
  // cases where the agent line is done.
  const Case cases[] = {
      {"a ticket a second before the start", {t(0), t(-1), "Shop", t(5), "Codex", t(-1)},
       {waitingCircle, agentLater, voiceLater}, false},
      {"a ticket at the start, the agent a second before it", {t(0), t(0), "Shop", t(-1), "Codex", t(0)},
       {arrived, agentNow, heard}, false},
      {"the agent at the ticket's moment", {t(0), t(10), "Shop", t(10), "Codex", std::nullopt},
       {arrived, read, voiceLater}, true},
      {"the agent a second after, voice ignored", {t(0), t(10), "Shop", t(11), "Codex", t(-5)},
       {arrived, read, voiceLater}, true},
      {"nothing named", {t(0), t(1), std::nullopt, t(2), std::nullopt, std::nullopt},
       {{Tick::done, "A ticket from your phone arrived", "It went to your clipboard."},
        {Tick::done, "Your agent read it", "Your agent can get tickets, files and lines from QUIBO."},
        voiceLater},
       true},
      {"nothing yet", {t(0), std::nullopt, std::nullopt, t(2), "Codex", std::nullopt},
       {waitingCircle, agentLater, voiceLater}, false},
  };
  for (const Case& c : cases) {
    const RoundTripState state = RoundTrip::state(c.input);
    EXPECT_EQ(state, c.expected) << c.name;
    EXPECT_EQ(state.proved(), c.proved) << c.name;
  }
  // The agent line is the phrase that ends the paste instruction used above.
  EXPECT_EQ(RoundTripState::agentLine, "check QUIBO's latest ticket");
}

}  // namespace
}  // namespace Kestrel::SetupDoctorTests
