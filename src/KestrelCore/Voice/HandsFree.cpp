/*
 * Implements the hands-free decisions as pure functions of the caller's arguments: the starting
 * value, how the setting goes into the welcome, when a welcome is resent, when the Mac may listen
 * for the wake word or answer a phone's listen request, and which status row to show. row() runs
 * its checks in a fixed order, so a switched-off setting hides every route detail and a phone
 * route is tested before the Mac. firewallEnabled prefers a numeric state in the text and falls
 * back to the words enabled and disabled.
 */
#include "KestrelCore/Voice/HandsFree.hpp"

#include <charconv>

#include "KestrelProtocol/Support/UnicodeText.hpp"

namespace Kestrel::HandsFree {

// The switch covers every enumerator; the trailing return only catches values outside the enum,
// which map to "settings".
std::string_view rawValue(Source source) {
  switch (source) {
    case Source::onboarding: return "onboarding";
    case Source::settings: return "settings";
    case Source::panel: return "panel";
    case Source::shortcut: return "shortcut";
  }
  return "settings";
}

// None when the row offers no fix; an AskPhone fix gets the phone title and the other alternative,
// AllowMicrophone, gets the microphone title.
std::optional<std::string_view> Row::fixTitle() const {
  if (!fix) return std::nullopt;
  if (std::holds_alternative<AskPhone>(*fix)) return askPhoneTitle;
  return allowMicrophoneTitle;
}

// A stored choice always wins; with nothing stored the switch starts at defaultOn.
bool initial(std::optional<bool> stored) { return stored.value_or(defaultOn); }

// Features that carry no hands-free value count as off.
bool isOn(const Features& features) { return features.handsFree.value_or(false); }

std::optional<bool> welcomeValue(bool on) { return on ? std::optional(true) : std::nullopt; }

// Only a real change resends, and only to clients that handle a repeated welcome; switching off
// and back on between two checks sends nothing.
bool shouldResendWelcome(bool previous, bool current, const ClientInfo& client) {
  return previous != current && client.handlesRepeatedWelcome();
}

bool macMayListenForWakeWord(bool handsFree, const VoiceRoute& route, bool somethingToClip) {
  return handsFree && route.isMac() && somethingToClip;
}

bool mayAnswerListenRequest(bool handsFree, bool voiceAllowed, bool someoneElseDictating) {
  return handsFree && voiceAllowed && !someoneElseDictating;
}

Row row(bool handsFree, const VoiceRoute& route, bool macMicAvailable, bool somethingToClip,
        const std::optional<PhoneNeedingPermission>& phoneNeedingPermission) {
  using Glyph = Row::Glyph;
  // Checked first, so with hands-free off the route, microphone and phone arguments are ignored
  // and no fix is offered.
  if (!handsFree) return Row{Glyph::micSlash, std::string(offTitle), std::string(offSubtitle), false, std::nullopt};
  if (const auto* phone = std::get_if<VoiceRoute::Phone>(&route.value)) {
    return Row{Glyph::orangeDot, std::string(listeningOnPrefix) + phone->name, std::string(sayLine), true,
               std::nullopt};
  }
  // Reached only for a non-phone route; somethingToClip alone chooses between the orange listening
  // row and the grey nothing-to-clip row.
  if (route.isMac()) {
    if (somethingToClip) {
      return Row{Glyph::orangeDot, std::string(listeningOnMac), std::string(sayLine), true, std::nullopt};
    }
    return Row{Glyph::greyDot, std::string(notListeningTitle), std::string(nothingToClipSubtitle), true,
               std::nullopt};
  }
  if (const auto* off = std::get_if<VoiceRoute::Off>(&route.value)) {
    std::optional<Row::Fix> fix;
    // The Mac's own microphone is the fix the user can make here and now.
    if (!macMicAvailable) {
      fix = Row::AllowMicrophone{};
    } else if (phoneNeedingPermission) {
      // Only when the Mac's microphone is available can a phone awaiting permission get an ask
      // button; with both fine, the row has no fix.
      fix = Row::AskPhone{phoneNeedingPermission->id};
    }
    return Row{Glyph::greyDot, std::string(notListeningTitle), off->because, true, std::move(fix)};
  }
  // Between switching on and the next route decision.
  return Row{Glyph::greyDot, std::string(notListeningTitle), std::string(startingSubtitle), true, std::nullopt};
}

}  // namespace Kestrel::HandsFree

namespace Kestrel::NetworkPrompts {

// Lowercases first so the marker and the words match in any case. Example: "State = 0 (enabled)"
// finds "state = ", reads the digit run "0" and returns false before the word search runs.
std::optional<bool> firewallEnabled(std::string_view text) {
  const std::string lower = UnicodeText::lowercased(text);
  constexpr std::string_view marker = "state = ";
  if (const std::size_t at = lower.find(marker); at != std::string::npos) {
    const std::size_t from = at + marker.size();
    std::size_t end = from;
    while (end < lower.size() && lower[end] >= '0' && lower[end] <= '9') ++end;
    std::int64_t value = 0;
    const auto [stop, error] = std::from_chars(lower.data() + from, lower.data() + end, value);
    // A digit run too long for int64 makes from_chars fail, which also falls through to the words.
    if (end > from && error == std::errc() && stop == lower.data() + end) return value > 0;
  }
  // "enabled" is tested before "disabled", so text holding both gives true.
  if (lower.find("enabled") != std::string::npos) return true;
  if (lower.find("disabled") != std::string::npos) return false;
  return std::nullopt;
}

}  // namespace Kestrel::NetworkPrompts
