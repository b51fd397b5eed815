/*
 * Decides which connected phone a live tool drives and words the answer when no single phone can
 * be chosen. `match` normalises the agent's target and tries three passes, each looser than the
 * last: id prefix, exact key, then substring. `resolve` turns the match count, or with no target
 * the pinned flag, the VM-service filter and the newest ticket's hint, into one Outcome. `refusal`
 * and `describe` turn that Outcome into text for the agent. Only `ticketHint` reads the ticket
 * store; the other functions work solely on the device list passed in.
 */
#include "KestrelCore/MCP/LiveTargeting.hpp"

#include <array>
#include <exception>
#include <utility>

#include "KestrelCore/TicketStore/TicketStore.hpp"
#include "KestrelProtocol/Model/Ticket.hpp"
#include "KestrelProtocol/Support/UnicodeText.hpp"

namespace Kestrel::LiveTargeting {

namespace {

// An agent's target is echoed back; a long one is cut so that it cannot
// swell the refusal.
constexpr std::size_t echoedHintLimit = 60;

// Listed in the order of the How enumerators, so an enumerator's value is its index here; rawValue
// and howFromRaw both rely on that, and a new enumerator needs its word at the same position.
constexpr std::array<std::string_view, 4> howRaw = {"named", "pinned", "ticket", "only"};

// Keys compare lower-cased and composed, so that case and the composed or
// decomposed spelling of an accent never decide a match.
std::string folded(std::string_view text) { return UnicodeText::nfc(UnicodeText::lowercased(text)); }

// Cut by grapheme rather than byte, so no character or combining sequence is split; a 100-grapheme
// hint keeps its first 60.
std::string echoed(std::string_view hint) { return std::string(UnicodeText::graphemePrefix(hint, echoedHintLimit)); }

// Keeps the host's order and copies each kept device.
template <class Keep>
std::vector<LiveDevice> filtered(const std::vector<LiveDevice>& devices, Keep keep) {
  std::vector<LiveDevice> kept;
  for (const LiveDevice& device : devices) {
    if (keep(device)) kept.push_back(device);
  }
  return kept;
}

}  // namespace

// The enumerator's value indexes howRaw directly.
std::string_view rawValue(How how) { return howRaw[static_cast<std::size_t>(how)]; }

// Exact, case-sensitive comparison: "Named" gives no value.
std::optional<How> howFromRaw(std::string_view raw) {
  for (std::size_t i = 0; i < howRaw.size(); ++i) {
    if (howRaw[i] == raw) return static_cast<How>(i);
  }
  return std::nullopt;
}

std::vector<LiveDevice> match(std::string_view target, const std::vector<LiveDevice>& devices) {
  // The query is lower-cased, stripped of every '#', then composed; "#A1B2" becomes "a1b2".
  std::string query;
  for (const char c : UnicodeText::lowercased(target)) {
    if (c != '#') query += c;
  }
  query = UnicodeText::nfc(query);

  // Ids are tried only for queries of three or more graphemes, so "a1" can never pick phones by id
  // start; a longer query that starts no id falls through to the name passes.
  if (UnicodeText::graphemeCount(query) > 2) {
    // Ids are the host's lower-case handles; only the query is lower-cased.
    auto byID = filtered(devices, [&](const LiveDevice& d) { return d.id.starts_with(query); });
    if (!byID.empty()) return byID;
  }

  // An exact hit on any of the four keys beats every substring hit, so "pixel" picks the phone
  // named Pixel even when another phone's route contains "pixel".
  auto exact = filtered(devices, [&](const LiveDevice& d) {
    for (const std::string& key : {d.name, d.app, d.appID.value_or(""), d.label()}) {
      if (folded(key) == query) return true;
    }
    return false;
  });
  if (!exact.empty()) return exact;

  // The last pass widens to kind, os and route and accepts any non-empty key containing the query.
  return filtered(devices, [&](const LiveDevice& d) {
    for (const std::string& key : {d.name, d.app, d.appID.value_or(""), d.label(), d.kind, d.os, d.route}) {
      if (!key.empty() && folded(key).find(query) != std::string::npos) return true;
    }
    return false;
  });
}

Outcome resolve(const std::optional<std::string>& target, const std::vector<LiveDevice>& devices,
                const std::optional<TicketHint>& ticket) {
  // An empty list is None even when a target was given, so Unknown always has phones to list.
  if (devices.empty()) return {Outcome::None{}};

  // A whitespace-only target falls through to the automatic choice below.
  if (target) {
    const std::string trimmed(UnicodeText::trimmedWhiteSpace(*target));
    if (!trimmed.empty()) {
      std::vector<LiveDevice> matches = match(trimmed, devices);
      // A single match wins as named, ahead of any pinned phone and even when it is reachable only
      // through the VM service.
      if (matches.size() == 1) return {Outcome::Device{matches.front(), How::named}};
      // Unknown carries the whole list so the refusal can show every id the agent may pass.
      if (matches.empty()) return {Outcome::Unknown{trimmed, devices}};
      return {Outcome::Several{trimmed, std::move(matches)}};
    }
  }

  // A phone reached only through the VM service is driven only when nothing
  // better is there.
  std::vector<LiveDevice> usable = filtered(devices, [](const LiveDevice& d) { return !d.viaVMService; });
  // When every phone is VM-service-only, all of them are candidates again.
  if (usable.empty()) usable = devices;

  // Searched in the full list, so a pinned VM-service phone still wins; the first pinned phone in
  // host order is taken.
  for (const LiveDevice& device : devices) {
    if (device.pinned) return {Outcome::Device{device, How::pinned}};
  }
  // Two phones, one only via the VM service: usable holds one, chosen as only.
  if (usable.size() == 1) return {Outcome::Device{usable.front(), How::only}};
  if (!ticket) return {Outcome::Ambiguous{std::move(usable)}};

  // A phone counts only when both it and the ticket have an app identifier and they are equal.
  const auto byApp = filtered(usable, [&](const LiveDevice& d) {
    return ticket->appID && d.appID && *d.appID == *ticket->appID;
  });
  // Narrows byApp, so a matching name without a matching app never decides.
  const auto byName = filtered(byApp, [&](const LiveDevice& d) {
    return ticket->deviceName && d.name == *ticket->deviceName;
  });
  // Two phones run the ticket's app and one has the ticket's device name: that one wins here; if
  // neither name matches, byApp holds two and the result is Ambiguous.
  if (byName.size() == 1) return {Outcome::Device{byName.front(), How::ticket}};
  if (byApp.size() == 1) return {Outcome::Device{byApp.front(), How::ticket}};
  return {Outcome::Ambiguous{std::move(usable)}};
}

// No trailing line feed; an empty list gives an empty string.
std::string deviceList(const std::vector<LiveDevice>& devices) {
  std::string text;
  for (const LiveDevice& device : devices) {
    if (!text.empty()) text += '\n';
    text += "  - " + device.line();
  }
  return text;
}

// Only a Device outcome gives no sentence.
std::optional<std::string> refusal(const Outcome& outcome, std::string_view tool) {
  const std::string t(tool);
  if (const auto* ambiguous = std::get_if<Outcome::Ambiguous>(&outcome.value)) {
    return "Several phones are connected and nothing says which one you are working on (the latest ticket is not "
           "from one of them). Call " +
           t + " again with `target` set to one of these ids (quibo_get_device lists them):\n" +
           deviceList(ambiguous->candidates);
  }
  if (const auto* unknown = std::get_if<Outcome::Unknown>(&outcome.value)) {
    return "No connected phone matches \"" + echoed(unknown->hint) + "\". Connected now (use an id):\n" +
           deviceList(unknown->connected);
  }
  if (const auto* several = std::get_if<Outcome::Several>(&outcome.value)) {
    return "\"" + echoed(several->hint) + "\" fits " + std::to_string(several->matches.size()) +
           " connected phones. Call " + t + " again with `target` set to one of these ids:\n" +
           deviceList(several->matches);
  }
  if (std::holds_alternative<Outcome::None>(outcome.value)) {
    return "No phone with the app is connected to QUIBO. Open the Debug app on the device (it must be running "
           "QUIBO's helper) and call this tool again.";
  }
  return std::nullopt;
}

std::string describe(const std::vector<LiveDevice>& devices, const std::optional<TicketHint>& ticket) {
  if (devices.empty()) {
    return "Connected phones: none. Live control needs the Debug app running on a phone that QUIBO can see.";
  }
  std::string text = "Connected phones (the id is what the live tools take as `target`):";
  for (const LiveDevice& device : devices) text += "\n  " + device.line();

  // Without a target and with phones present, resolve can only give Device or Ambiguous, so those
  // are the two cases handled.
  const Outcome outcome = resolve(std::nullopt, devices, ticket);
  if (const auto* chosen = std::get_if<Outcome::Device>(&outcome.value)) {
    std::string reason;
    switch (chosen->how) {
      case How::pinned: reason = "pinned on the Mac"; break;
      case How::ticket: reason = "the phone of the latest ticket"; break;
      case How::only: reason = "the only connected phone"; break;
      case How::named: reason = "named"; break;
    }
    text += "\nLive control drives " + chosen->device.id + " (" + chosen->device.label() +
            ") unless you pass `target`: " + reason + ".";
  } else if (std::holds_alternative<Outcome::Ambiguous>(outcome.value)) {
    text +=
        "\nLive control needs a `target` (an id above): several phones are connected and the latest ticket does "
        "not say which.";
  }
  return text;
}

std::optional<TicketHint> ticketHint(TicketStore& store) {
  // At most one name is asked for; only that ticket is loaded.
  const std::vector<std::string> newest = store.list(1);
  if (newest.empty()) return std::nullopt;
  try {
    const std::shared_ptr<const Ticket> ticket = store.loadShared(newest.front());
    return TicketHint{ticket->app.bundleId, ticket->device.displayName()};
  } catch (const std::exception&) {
    // A ticket that cannot be read says nothing about the phone.
    return std::nullopt;
  }
}

}  // namespace Kestrel::LiveTargeting
