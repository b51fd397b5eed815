/*
 * Decides which microphone hears hands-free voice and derives the menu title, detail text and
 * symbol from that choice. route() checks the hands-free flag first, then takes the most recently
 * active listening phone through latestActive, and otherwise falls back to this Mac's mic, or to
 * Off when that mic is not available. For the fallback it builds a reason from statusText, which
 * names the latest active phone whatever its state. menuTitle, detail and symbol only read which
 * VoiceRoute alternative was chosen.
 */
#include "KestrelCore/Voice/VoiceRouting.hpp"

#include <array>
#include <utility>

#include "KestrelProtocol/Internal/RecordCoding.hpp"

namespace Kestrel {

KESTREL_DEFINE_RECORD(VoiceDevice, KESTREL_FIELD(id), KESTREL_FIELD(name), KESTREL_FIELD(state),
                      KESTREL_FIELD(reason), KESTREL_FIELD(lastActive))

namespace {

// The latest active of the devices that pass `keep`, the first on ties.
template <class Keep>
const VoiceDevice* latestActive(const std::vector<VoiceDevice>& devices, Keep keep) {
  const VoiceDevice* best = nullptr;
  for (const VoiceDevice& device : devices) {
    // The strict "<" keeps the earlier device on equal lastActive times, so host order breaks
    // ties; an empty list, or none passing `keep`, returns null.
    if (keep(device) && (!best || best->lastActive < device.lastActive)) best = &device;
  }
  return best;
}

std::string_view reasonFragment(const std::optional<std::string>& reason) {
  using namespace VoiceRouteText;
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 7> fragments = {{
      {"background", backgroundFragment},
      {"appAudio", appAudioFragment},
      {"noPermission", noPermissionFragment},
      {"notDetermined", notDeterminedFragment},
      {"unsupported", unsupportedFragment},
      {"disabled", disabledFragment},
      {"handsFreeOff", handsFreeOffFragment},
  }};
  // An absent reason, or a code not in the table such as "lowBattery", falls to the generic
  // fragment. Fragments carry their own leading ": " or space, so a device "Test phone" reads
  // "Test phone: mic not allowed".
  if (reason) {
    for (const auto& [code, fragment] : fragments) {
      if (code == *reason) return fragment;
    }
  }
  return genericFragment;
}

}  // namespace

std::optional<std::string> VoiceDevice::statusText(const std::vector<VoiceDevice>& devices) {
  // Every device counts here, whatever its state.
  const VoiceDevice* latest = latestActive(devices, [](const VoiceDevice&) { return true; });
  if (!latest) return std::nullopt;
  return latest->name + std::string(reasonFragment(latest->reason));
}

VoiceRoute VoiceRouter::route(const std::vector<VoiceDevice>& devices) const {
  if (!handsFree) return VoiceRoute{VoiceRoute::HandsFreeOff{}};
  const VoiceDevice* listening =
      latestActive(devices, [](const VoiceDevice& device) { return device.state == VoiceDevice::State::listening; });
  if (listening) return VoiceRoute{VoiceRoute::Phone{listening->id, listening->name}};
  // Reached only when no device listens, so this names the latest active non-listening phone, or
  // is none for an empty list.
  const std::optional<std::string> status = VoiceDevice::statusText(devices);
  if (macMicAvailable) return VoiceRoute{VoiceRoute::Mac{status}};
  // Example: "Test phone: app isn't open. This Mac's microphone is not allowed."; with no devices,
  // only the Mac sentence.
  std::string because = status ? *status + ". " : std::string();
  because += VoiceRouteText::macMicNotAllowed;
  return VoiceRoute{VoiceRoute::Off{std::move(because)}};
}

std::string VoiceRoute::menuTitle() const {
  using namespace VoiceRouteText;
  if (const auto* phone = std::get_if<Phone>(&value)) return std::string(listeningOnPrefix) + phone->name;
  if (isMac()) return std::string(macTitle);
  if (std::holds_alternative<Off>(value)) return std::string(offTitle);
  // HandsFreeOff is the only alternative left here.
  return std::string(handsFreeOffTitle);
}

std::string VoiceRoute::detail() const {
  using namespace VoiceRouteText;
  if (isPhone()) return std::string(phoneDetail);
  if (const auto* mac = std::get_if<Mac>(&value)) {
    return mac->because ? *mac->because + ". " + std::string(macDetail) : std::string(macDetail);
  }
  if (const auto* off = std::get_if<Off>(&value)) return off->because;
  return std::string(handsFreeOffDetail);
}

std::string_view VoiceRoute::symbol() const {
  if (isPhone()) return VoiceRouteText::phoneSymbol;
  if (isMac()) return VoiceRouteText::macSymbol;
  // Off and HandsFreeOff share the mic-off symbol.
  return VoiceRouteText::micOffSymbol;
}

}  // namespace Kestrel
