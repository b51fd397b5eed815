/*
 * Runs the live tools inside the handler. `run` either hands the whole call to `forwardLive`, or
 * picks a phone through LiveTargeting, reports the targeting word as activity and passes liveGate.
 * It then builds one LiveCommand from the arguments, sends it through liveOn or live, and redacts
 * and formats the phone's answer in liveReport. Each refusal comes back as an error tool result
 * with one sentence. `devicesText` gives get_device the same phone list and default choice.
 */
#include "KestrelCore/MCP/LiveTools.hpp"

#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <variant>

#include "KestrelCore/MCP/LiveDevice.hpp"
#include "KestrelCore/MCP/LiveProxy.hpp"
#include "KestrelCore/MCP/LiveTargeting.hpp"
#include "KestrelCore/MCP/MCPHandler.hpp"
#include "KestrelCore/MCP/ToolArguments.hpp"
#include "KestrelCore/MCP/ToolTexts.hpp"
#include "KestrelCore/Redactor/Redactor.hpp"
#include "KestrelCore/TicketStore/TicketStore.hpp"
#include "KestrelProtocol/Support/UUID.hpp"

namespace Kestrel::LiveTools {
namespace {

using nlohmann::json;

constexpr std::string_view liveOff =
    "Live control is off. The developer can allow it in QUIBO \u203A Settings \u203A Agents \u203A Let agents "
    "control the app.";
constexpr std::string_view noAnswer = "The app didn't answer. Is it open on the device?";
constexpr std::string_view deniedSentence =
    "The developer didn't allow live control for this session. Don't ask again; tell them live control needs "
    "their OK on their Mac.";
constexpr std::string_view noAppSentence =
    "No phone with the app is connected to QUIBO. Open the Debug app on the device (it must be running QUIBO's "
    "helper) and call this tool again.";
// The two stop sentences differ only in where the developer stopped; liveGate picks one by the
// decision's source.
constexpr std::string_view stoppedFromMac =
    "The developer stopped live control from QUIBO's menu bar. Don't send more live commands; tell them. Calling a "
    "live tool again after a few seconds asks them to allow it again.";
constexpr std::string_view stoppedFromPhone =
    "The developer touched the phone and took over, so live control stopped. Don't send more live commands; tell "
    "them. Calling a live tool again after a few seconds asks them to allow it again.";

// The activity word of a targeting outcome.
std::string targetingWord(const LiveTargeting::Outcome& outcome) {
  // One overload per Outcome alternative; std::visit fails to compile if a new alternative has no
  // word.
  struct Word {
    std::string operator()(const LiveTargeting::Outcome::Device& chosen) const {
      return std::string(LiveTargeting::rawValue(chosen.how));
    }
    std::string operator()(const LiveTargeting::Outcome::Ambiguous&) const { return "ambiguous"; }
    std::string operator()(const LiveTargeting::Outcome::Unknown&) const { return "unknown"; }
    std::string operator()(const LiveTargeting::Outcome::Several&) const { return "several"; }
    std::string operator()(const LiveTargeting::Outcome::None&) const { return "none"; }
  };
  return std::visit(Word{}, outcome.value);
}

// Any suffix other than tap, type or scroll sends a snapshot.
LiveCommand::Action commandAction(std::string_view suffix, const json& arguments) {
  if (suffix == "live_tap") {
    // Only a boolean true long_press gives a long press; absent or false taps.
    return ToolArguments::boolean(arguments, "long_press") == true ? LiveCommand::Action::longPress
                                                                       : LiveCommand::Action::tap;
  }
  if (suffix == "live_type") return LiveCommand::Action::type;
  if (suffix == "live_scroll") return LiveCommand::Action::scroll;
  return LiveCommand::Action::snapshot;
}

LiveCommand command(std::string_view suffix, const json& arguments) {
  LiveCommand made;
  // A fresh random id for every command.
  made.id = UUID::random();
  made.action = commandAction(suffix, arguments);
  made.nodeID = ToolArguments::string(arguments, "node");
  const std::optional<double> x = ToolArguments::number(arguments, "x");
  const std::optional<double> y = ToolArguments::number(arguments, "y");
  // A point is set only when both coordinates are numbers; x alone is dropped.
  if (x && y) made.point = Point{*x, *y};
  made.text = ToolArguments::string(arguments, "text");
  made.direction = ToolArguments::string(arguments, "direction");
  return made;
}

// None: the call may go ahead; otherwise the sentence for the agent. May
// block up to `approvalWait` while the developer is asked.
std::optional<std::string> liveGate(const MCPHandler& handler, const std::optional<std::string>& session,
                                    const std::optional<LiveDevice>& device) {
  const MCPHandler::Setup& setup = handler.setup();
  // With no access controller configured, every call goes ahead.
  if (!setup.access) return std::nullopt;
  // An absent session is evaluated under the empty key.
  const std::string key = session.value_or("");
  const std::optional<std::string> client = handler.clientName(session);
  const LiveAccess::Agent agent = LiveAccess::Agent::fromClientName(client);

  std::optional<LiveAccess::Target> target;
  if (device) {
    // The app identifier falls back to the app name when the phone reports none.
    target = LiveAccess::Target{device->appID.value_or(device->app), device->app, device->name, device->connection};
  } else if (setup.liveTarget) {
    // Without a chosen phone, the setup's own target, if any, names what the developer is asked
    // about.
    target = setup.liveTarget();
  }

  // May block up to approvalWait while the developer answers.
  const LiveAccess::Decision decision = setup.access->evaluate(key, client, target, setup.approvalWait);
  switch (decision.kind) {
    case LiveAccess::Decision::Kind::allowed:
      return std::nullopt;
    case LiveAccess::Decision::Kind::denied:
      return std::string(deniedSentence);
    case LiveAccess::Decision::Kind::noApp:
      return std::string(noAppSentence);
    case LiveAccess::Decision::Kind::stopped:
      return std::string(decision.source == LiveAccess::Source::phone ? stoppedFromPhone : stoppedFromMac);
    // Waiting leaves the switch and gets the "Not yet" sentence below.
    case LiveAccess::Decision::Kind::waiting:
      break;
  }
  // The lifetime divided by 60 and cut to a whole number: 330 gives 5.
  const auto minutes = static_cast<long long>(LiveAccess::pendingLifetime / 60);
  return "Not yet: QUIBO is asking the developer on their Mac to let " + agent.name + " control " +
         (target ? target->name : std::string("the app")) +
         ", and they haven't answered. Wait a few seconds and call this tool again; the question stays open for " +
         std::to_string(minutes) + " minutes. Every other QUIBO tool works meanwhile.";
}

json liveReport(const LiveResult& result) {
  std::vector<std::string> parts;
  if (result.ok) {
    // A success without a message reads "Done."; a failure without one reads "Failed: unknown
    // error".
    parts.push_back(result.message.value_or("Done."));
  } else {
    parts.push_back("Failed: " + result.message.value_or("unknown error"));
  }
  if (!result.newConsole.empty()) {
    parts.push_back("\nNew console:\n" + TextLines::joined(ConsoleTexts::liveLines(result.newConsole)));
  }
  if (!result.newNetwork.empty()) {
    parts.push_back("\nNew requests:\n" + TextLines::joined(NetworkTexts::liveLines(result.newNetwork)));
  }
  if (result.snapshot) {
    // Hidden nodes are left out and the outline stops at outlineLines lines.
    UISnapshot::OutlineOptions options;
    options.includeHidden = false;
    options.maxLines = outlineLines;
    parts.push_back("\nUI now:\n" + result.snapshot->outline(options));
  }

  // The text comes first; a screenshot follows as a second, image item, and isError mirrors ok.
  json content = json::array({{{"type", "text"}, {"text", TextLines::joined(parts)}}});
  if (result.screenshot) {
    content.push_back({{"type", "image"}, {"data", result.screenshot->base64}, {"mimeType", result.screenshot->mime}});
  }
  return {{"content", std::move(content)}, {"isError", !result.ok}};
}

}  // namespace

std::string devicesText(const MCPHandler& handler) {
  const MCPHandler::Setup& setup = handler.setup();
  // Without liveDevices the list is empty and describe gives its "none" sentence; the newest
  // ticket is read on every call here.
  return LiveTargeting::describe(setup.liveDevices ? setup.liveDevices() : std::vector<LiveDevice>{},
                                 LiveTargeting::ticketHint(handler.store()));
}

json run(const ToolCall& call) {
  const MCPHandler& handler = call.handler;
  const MCPHandler::Setup& setup = handler.setup();
  const json& arguments = call.arguments;
  // Checked before liveControl, so a forwarded call never consults the local switch; the receiving
  // side decides.
  if (setup.forwardLive) return setup.forwardLive(call.name, arguments, handler.clientName(call.session));
  if (!handler.liveControl()) return LiveProxy::toolResult(std::string(liveOff));

  // Stays empty when the setup lists no phones; the gate then asks about setup.liveTarget and the
  // command goes through live.
  std::optional<LiveDevice> chosen;
  if (setup.liveDevices) {
    const std::vector<LiveDevice> devices = setup.liveDevices();
    const std::optional<std::string> target = ToolArguments::nonBlank(ToolArguments::string(arguments, "target"));
    // Reading the newest ticket only matters when nothing else can decide.
    const std::optional<LiveTargeting::TicketHint> hint =
        !target && devices.size() >= 2 ? LiveTargeting::ticketHint(handler.store()) : std::nullopt;
    const LiveTargeting::Outcome outcome = LiveTargeting::resolve(target, devices, hint);
    // Reported before any refusal, so failed targeting shows in the activity too.
    handler.report(MCPActivity{MCPActivity::LiveTarget{targetingWord(outcome)}});
    if (std::optional<std::string> refused = LiveTargeting::refusal(outcome, call.name)) {
      return LiveProxy::toolResult(std::move(*refused));
    }
    // refusal gave no sentence, which happens only for a Device outcome.
    chosen = std::get<LiveTargeting::Outcome::Device>(outcome.value).device;
  }

  // Runs after targeting so the developer is asked about the phone actually chosen.
  if (std::optional<std::string> refused = liveGate(handler, call.session, chosen)) {
    return LiveProxy::toolResult(std::move(*refused));
  }

  const LiveCommand sent = command(call.suffix, arguments);
  std::optional<LiveResult> result =
      chosen && setup.liveOn ? setup.liveOn(sent, chosen->connection) : setup.live(sent);
  if (!result) return LiveProxy::toolResult(std::string(noAnswer));
  // Built once with default options on the first call and reused afterwards.
  static const Redactor redactor(Redactor::Options{});
  // Redacted in place: the result's snapshot and screenshot are not copied.
  return liveReport(redactor.redact(std::move(*result)));
}

}  // namespace Kestrel::LiveTools
