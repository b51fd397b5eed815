#pragma once
// The hands-free switch: saying "QUIBO, clip that" instead of tapping Clip or
// shaking the phone. Its default, how it travels to phones in the welcome,
// when the Mac may listen or take a phone's dictation, and the status row the
// menu, settings, panel and onboarding show.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "KestrelCore/Voice/VoiceRouting.hpp"
#include "KestrelProtocol/Wire/ClientInfo.hpp"
#include "KestrelProtocol/Wire/MacInfo.hpp"

namespace Kestrel::HandsFree {

inline constexpr bool defaultOn = false;

enum class Source : std::uint8_t { onboarding, settings, panel, shortcut };
inline constexpr std::array<Source, 4> allSources = {Source::onboarding, Source::settings, Source::panel,
                                                     Source::shortcut};

inline constexpr std::string_view offTitle = "Hands-free clips";
inline constexpr std::string_view offSubtitle = "Tap Clip or shake the phone instead";
inline constexpr std::string_view notListeningTitle = "Not listening right now";
inline constexpr std::string_view sayLine = "Say \u201CQUIBO, clip that\u201D";
inline constexpr std::string_view chipLead = "or say ";
inline constexpr std::string_view chipPhrase = "\u201CQUIBO, clip that\u201D";
inline constexpr std::string_view settingsTitle = "Hands-free \u201CQUIBO, clip that\u201D";
inline constexpr std::string_view settingsLine =
    "Say \u201CQUIBO, clip that\u201D to save the last 30 seconds. While it\u2019s on, QUIBO listens on your phone "
    "or your Mac, and the orange mic icon shows.";
inline constexpr std::string_view settingsAdvancedHeader = "Advanced";
inline constexpr std::string_view preferTitle = "Listen with";
inline constexpr std::string_view preferFooter =
    "Automatic uses your phone while the app is open and this Mac when it cannot.";
inline constexpr std::string_view onboardingTitle = "The orange mic icon";
inline constexpr std::string_view onboardingLine =
    "This orange mic icon means QUIBO is using your iPhone\u2019s screen or listening for you.";
inline constexpr std::string_view onboardingTurnOn = "Turn on";
inline constexpr std::string_view onboardingNotNow = "Not now";
inline constexpr std::string_view onboardingMicNote =
    "This Mac\u2019s microphone is not allowed yet, so only your phone will listen. You can allow it later from the "
    "menu bar.";
inline constexpr std::string_view listeningOnPrefix = "Listening on ";
inline constexpr std::string_view listeningOnMac = "Listening on this Mac";
inline constexpr std::string_view nothingToClipSubtitle =
    "Open your app on a phone or the Simulator, and this Mac will listen.";
inline constexpr std::string_view startingSubtitle = "Starting\u2026";
inline constexpr std::string_view askPhoneTitle = "Ask on iPhone";
inline constexpr std::string_view allowMicrophoneTitle = "Allow\u2026";

std::string_view rawValue(Source source);

struct Row {
  enum class Glyph : std::uint8_t { micSlash, orangeDot, greyDot };
  struct AskPhone {
    std::string deviceID;
    bool operator==(const AskPhone&) const = default;
  };
  struct AllowMicrophone {
    bool operator==(const AllowMicrophone&) const = default;
  };
  using Fix = std::variant<AskPhone, AllowMicrophone>;

  Glyph glyph = Glyph::micSlash;
  std::string title;
  std::string subtitle;
  bool isOn = false;
  std::optional<Fix> fix;

  std::optional<std::string_view> fixTitle() const;
  bool operator==(const Row&) const = default;
};

struct PhoneNeedingPermission {
  std::string id;
  std::string name;
};

bool initial(std::optional<bool> stored);
bool isOn(const Features& features);
// Off is left out of the welcome rather than sent as false.
std::optional<bool> welcomeValue(bool on);
bool shouldResendWelcome(bool previous, bool current, const ClientInfo& client);
bool macMayListenForWakeWord(bool handsFree, const VoiceRoute& route, bool somethingToClip);
// A phone's listen request turns on this Mac's microphone: only with
// hands-free on, voice allowed, and nobody else dictating.
bool mayAnswerListenRequest(bool handsFree, bool voiceAllowed, bool someoneElseDictating);
Row row(bool handsFree, const VoiceRoute& route, bool macMicAvailable, bool somethingToClip,
        const std::optional<PhoneNeedingPermission>& phoneNeedingPermission);

}  // namespace Kestrel::HandsFree

namespace Kestrel::NetworkPrompts {

// What browsing and advertising report when local-network access was not
// allowed.
inline constexpr std::int32_t policyDeniedCode = -65570;

// Reads the firewall's global state query output; none when it tells nothing.
std::optional<bool> firewallEnabled(std::string_view text);

}  // namespace Kestrel::NetworkPrompts
