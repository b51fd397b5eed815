#pragma once
// Which microphone hears hands-free clips: a phone's (its helper listens
// while the developer's app is open) or this Mac's, decided from the phones'
// reported voice states, with the texts and symbol the menu and settings show.

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "KestrelProtocol/Support/Date.hpp"
#include "KestrelProtocol/Support/EnumText.hpp"
#include "KestrelProtocol/Support/Record.hpp"

namespace Kestrel {

// One phone's voice state, as the host builds it from the phone's voice
// status reports.
struct VoiceDevice {
  enum class State { listening, paused, unavailable };

  std::string id;
  std::string name;
  State state = State::unavailable;
  std::optional<std::string> reason;  // the phone's own reason code
  Date lastActive;

  // Why the most recently active phone cannot listen: its name and the
  // fragment of its reason; none for no phones.
  static std::optional<std::string> statusText(const std::vector<VoiceDevice>& devices);

  KESTREL_RECORD(VoiceDevice)
};

// No fallback: a state this build does not know must not read as listening
// or as any other state.
template <>
struct EnumText<VoiceDevice::State> {
  static constexpr std::string_view typeName = "State";
  static constexpr std::array<std::string_view, 3> raw = {"listening", "paused", "unavailable"};
};

namespace VoiceRouteText {

inline constexpr std::string_view listeningOnPrefix = "Listening on ";
inline constexpr std::string_view phoneDetail =
    "Your phone's mic is on while the app is open. Say \"QUIBO, clip that\" anytime.";
inline constexpr std::string_view phoneSymbol = "iphone.radiowaves.left.and.right";
inline constexpr std::string_view macTitle = "Listening on this Mac";
inline constexpr std::string_view macDetail = "Using this Mac's mic. Say \"QUIBO, clip that\" anytime.";
inline constexpr std::string_view macSymbol = "laptopcomputer";
inline constexpr std::string_view offTitle = "Not listening right now";
inline constexpr std::string_view handsFreeOffTitle = "Hands-free is off";
inline constexpr std::string_view handsFreeOffDetail = "Tap Clip or shake the phone instead";
inline constexpr std::string_view micOffSymbol = "mic.slash";
inline constexpr std::string_view macMicNotAllowed = "This Mac's microphone is not allowed.";

inline constexpr std::string_view backgroundFragment = ": app isn't open";
inline constexpr std::string_view appAudioFragment = ": your app is using audio";
inline constexpr std::string_view noPermissionFragment = ": mic not allowed";
inline constexpr std::string_view notDeterminedFragment = ": mic permission not asked yet";
inline constexpr std::string_view unsupportedFragment = ": phone listening isn't available for this app";
inline constexpr std::string_view disabledFragment = ": phone mic turned off";
inline constexpr std::string_view handsFreeOffFragment = ": hands-free is off";
inline constexpr std::string_view genericFragment = " can't listen right now";

}  // namespace VoiceRouteText

struct VoiceRoute {
  struct Phone {
    std::string id;
    std::string name;
    bool operator==(const Phone&) const = default;
  };
  struct Mac {
    std::optional<std::string> because;  // why no phone listens
    bool operator==(const Mac&) const = default;
  };
  struct Off {
    std::string because;
    bool operator==(const Off&) const = default;
  };
  struct HandsFreeOff {
    bool operator==(const HandsFreeOff&) const = default;
  };

  std::variant<Phone, Mac, Off, HandsFreeOff> value;

  bool isPhone() const { return std::holds_alternative<Phone>(value); }
  bool isMac() const { return std::holds_alternative<Mac>(value); }
  std::string menuTitle() const;
  std::string detail() const;
  std::string_view symbol() const;

  bool operator==(const VoiceRoute&) const = default;
};

struct VoiceRouter {
  bool handsFree = false;
  bool macMicAvailable = false;

  // Devices in the host's order: on equal activity times the first wins.
  VoiceRoute route(const std::vector<VoiceDevice>& devices) const;
};

}  // namespace Kestrel
