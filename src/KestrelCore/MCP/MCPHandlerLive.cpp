// The live tools as the desktop application runs them: choose the phone, ask
// the developer, send one command and report what the phone answered. In the
// stdio program they are handed on whole through `forwardLive` instead.

#include <string>
#include <utility>
#include <variant>

#include "KestrelCore/MCP/LiveProxy.hpp"
#include "KestrelCore/MCP/MCPHandler.hpp"
#include "KestrelCore/Redactor/Redactor.hpp"
#include "KestrelCore/TicketStore/TicketStore.hpp"
#include "KestrelProtocol/Support/UUID.hpp"

namespace kestrel {
namespace {

using nlohmann::json;

// These sentences are tool results the agent reads and acts on, so their instructions ("don't ask
// again", "call again") shape what the agent does next.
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
constexpr std::string_view stoppedFromMac =
    "The developer stopped live control from QUIBO's menu bar. Don't send more live commands; tell them. Calling a "
    "live tool again after a few seconds asks them to allow it again.";
constexpr std::string_view stoppedFromPhone =
    "The developer touched the phone and took over, so live control stopped. Don't send more live commands; tell "
    "them. Calling a live tool again after a few seconds asks them to allow it again.";

// The activity word of a targeting outcome.
std::string targetingWord(const LiveTargeting::Outcome& outcome) {
  // std::visit needs an overload for every alternative. A new Outcome alternative will not compile
  // here until it has a word. A chosen device reports how it was chosen through rawValue.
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

// live_tap becomes a long press only when long_press is the JSON value true; a missing or
// non-boolean value taps. Any other suffix, live_snapshot included, falls through to snapshot.
LiveCommand::Action commandAction(std::string_view suffix, const json& arguments) {
  if (suffix == "live_tap") {
    return MCPHandler::booleanArgument(arguments, "long_press") == true ? LiveCommand::Action::longPress
                                                                       : LiveCommand::Action::tap;
  }
  if (suffix == "live_type") return LiveCommand::Action::type;
  if (suffix == "live_scroll") return LiveCommand::Action::scroll;
  return LiveCommand::Action::snapshot;
}

// Each command gets a fresh random id. A point is set only when both x and y are numbers, so an x
// alone is dropped. node, text and direction are copied when they are strings.
LiveCommand command(std::string_view suffix, const json& arguments) {
  LiveCommand made;
  made.id = UUID::random();
  made.action = commandAction(suffix, arguments);
  made.nodeID = MCPHandler::stringArgument(arguments, "node");
  const std::optional<double> x = MCPHandler::numberArgument(arguments, "x");
  const std::optional<double> y = MCPHandler::numberArgument(arguments, "y");
  if (x && y) made.point = Point{*x, *y};
  made.text = MCPHandler::stringArgument(arguments, "text");
  made.direction = MCPHandler::stringArgument(arguments, "direction");
  return made;
}

}  // namespace

// Derives the hint about the newest ticket from the ticket store.
std::optional<LiveTargeting::TicketHint> MCPHandler::ticketHint() const { return LiveTargeting::ticketHint(store_); }

// With no liveDevices callback, describe receives an empty device list.
std::string MCPHandler::liveDevicesText() const {
  return LiveTargeting::describe(liveDevices ? liveDevices() : std::vector<LiveDevice>{}, ticketHint());
}

// Flow: forward or refuse, choose a device, pass the access gate, send one command, then redact
// and format the answer. The first refusal at any step becomes the tool result.
nlohmann::json MCPHandler::liveTool(const std::string& name, const std::string& suffix, const json& arguments,
                                    const std::optional<std::string>& session) {
  // forwardLive takes precedence over everything, even when live_ is unset.
  if (forwardLive) return forwardLive(name, arguments, clientName(session));
  if (!live_) return LiveProxy::toolResult(std::string(liveOff));

  std::optional<LiveDevice> chosen;
  if (liveDevices) {
    const std::vector<LiveDevice> devices = liveDevices();
    // A target made only of white space counts as no target.
    const std::optional<std::string> target = nonBlank(stringArgument(arguments, "target"));
    // Reading the newest ticket only matters when nothing else can decide.
    const std::optional<LiveTargeting::TicketHint> hint =
        !target && devices.size() >= 2 ? ticketHint() : std::nullopt;
    const LiveTargeting::Outcome outcome = LiveTargeting::resolve(target, devices, hint);
    report(MCPActivity{MCPActivity::LiveTarget{targetingWord(outcome)}});
    // std::get below relies on refusal returning a text for every outcome that is not a Device.
    // Otherwise bad_variant_access propagates to callTool's catch-all.
    if (std::optional<std::string> refused = LiveTargeting::refusal(outcome, name)) {
      return LiveProxy::toolResult(std::move(*refused));
    }
    chosen = std::get<LiveTargeting::Outcome::Device>(outcome.value).device;
  }

  // The gate runs after the device is chosen, so the access question can name that device's app.
  if (std::optional<std::string> refused = liveGate(session, chosen)) return LiveProxy::toolResult(std::move(*refused));

  const LiveCommand sent = command(suffix, arguments);
  // The command goes through liveOn with the chosen device's connection when both exist. Otherwise
  // it goes to live_, for example when liveDevices is unset and chosen stays empty.
  const std::optional<LiveResult> result = chosen && liveOn ? liveOn(sent, chosen->connection) : live_(sent);
  if (!result) return LiveProxy::toolResult(std::string(noAnswer));
  // Built once on first use and shared by every later call; the result is redacted before any of
  // it is formatted.
  static const Redactor redactor(Redactor::Options{});
  return liveReport(redactor.redact(*result));
}

// nullopt means the command may go ahead; any text is the refusal returned to the agent. With no
// access object there is no gate at all.
std::optional<std::string> MCPHandler::liveGate(const std::optional<std::string>& session,
                                                const std::optional<LiveDevice>& device) {
  if (!access) return std::nullopt;
  // A sessionless call is evaluated under the empty key.
  const std::string key = session.value_or("");
  const std::optional<std::string> client = clientName(session);
  const LiveAccess::Agent agent = LiveAccess::Agent::fromClientName(client);

  std::optional<LiveAccess::Target> target;
  if (device) {
    // The app id falls back to the app name when the device reports none.
    target = LiveAccess::Target{device->appID.value_or(device->app), device->app, device->name, device->connection};
  } else if (liveTarget) {
    // With no chosen device, the target comes from the liveTarget callback, if one is set.
    target = liveTarget();
  }

  // evaluate receives approvalWait along with the key, client and target.
  const LiveAccess::Decision decision = access->evaluate(key, client, target, approvalWait);
  switch (decision.kind) {
    case LiveAccess::Decision::Kind::allowed:
      return std::nullopt;
    case LiveAccess::Decision::Kind::denied:
      return std::string(deniedSentence);
    case LiveAccess::Decision::Kind::noApp:
      return std::string(noAppSentence);
    case LiveAccess::Decision::Kind::stopped:
      return std::string(decision.source == LiveAccess::Source::phone ? stoppedFromPhone : stoppedFromMac);
    case LiveAccess::Decision::Kind::waiting:
      // Only the waiting case leaves the switch; it falls through to the "Not yet" sentence below.
      break;
  }
  // Integer division truncates, for example 330 gives 5, so the sentence may understate the
  // lifetime by under a minute.
  const auto minutes = static_cast<long long>(LiveAccess::pendingLifetime / 60);
  return "Not yet: QUIBO is asking the developer on their Mac to let " + agent.name + " control " +
         (target ? target->name : std::string("the app")) +
         ", and they haven't answered. Wait a few seconds and call this tool again; the question stays open for " +
         std::to_string(minutes) + " minutes. Every other QUIBO tool works meanwhile.";
}

// Sections are parts joined by newlines, and each later section starts with its own newline, so a
// blank line precedes each heading. The text item always comes first and the screenshot, if any,
// second. isError is the negation of ok.
nlohmann::json MCPHandler::liveReport(const LiveResult& result) {
  std::vector<std::string> parts;
  if (result.ok) {
    parts.push_back(result.message.value_or("Done."));
  } else {
    parts.push_back("Failed: " + result.message.value_or("unknown error"));
  }
  // Only the last 20 console lines are shown, via liveConsoleLines.
  if (!result.newConsole.empty()) parts.push_back("\nNew console:\n" + joined(liveConsoleLines(result.newConsole)));
  if (!result.newNetwork.empty()) parts.push_back("\nNew requests:\n" + joined(liveRequestLines(result.newNetwork)));
  if (result.snapshot) {
    UISnapshot::OutlineOptions options;
    options.includeHidden = false;
    // Hidden nodes are left out and the outline is capped at liveOutlineLines.
    options.maxLines = liveOutlineLines;
    parts.push_back("\nUI now:\n" + result.snapshot->outline(options));
  }

  json content = json::array({{{"type", "text"}, {"text", joined(parts)}}});
  if (result.screenshot) {
    content.push_back({{"type", "image"}, {"data", result.screenshot->base64}, {"mimeType", result.screenshot->mime}});
  }
  return {{"content", std::move(content)}, {"isError", !result.ok}};
}

}  // namespace kestrel
