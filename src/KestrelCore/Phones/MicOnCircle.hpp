#pragma once
// Whether the mic starts by itself when the developer circles a problem: one
// switch for this Mac and one per phone. A phone's switch belongs to the
// phone, not the app, so every app of the developer's on it follows it; the
// phone key is how a phone is told apart across its helpers.

#include <optional>
#include <string>
#include <string_view>

#include "KestrelProtocol/Wire/ClientInfo.hpp"

namespace Kestrel::MicOnCircle {

inline constexpr bool macDefault = false;
inline constexpr bool phoneDefault = false;
inline constexpr std::string_view sectionTitle = "Mic when you circle";
inline constexpr std::string_view toggleTitle = "Start the mic when I circle";
inline constexpr std::string_view phoneSubtitle = "Start the mic when I circle. Every app on this phone follows it.";
inline constexpr std::string_view phoneHelp =
    "Remembered for this phone, so every app of yours on it follows this switch.";
inline constexpr std::string_view legacyPhoneNote =
    "This phone's helper does not send an id yet, so phones with the same name and model share this switch.";
inline constexpr std::string_view noPhonesNote = "Phones appear here after they have connected.";
inline constexpr std::string_view sectionFooter =
    "Off until you turn it on, for this Mac and for each phone. When it is on, the mic starts by itself when you "
    "circle. When it is off, you start it with the mic button.";

// The longest device id used as a key; a longer one is not an id a helper
// would send, so the phone falls back to its name and model.
inline constexpr std::size_t maxDeviceIdChars = 128;

std::string macSubtitle(std::string_view shortcut);

// "id:" and the helper's device id, or, for helpers that send none usable,
// "name:" model "|" name, which phones of the same model and name share.
std::string phoneKey(const std::optional<std::string>& deviceId, std::string_view model, std::string_view name);
std::string phoneKey(const ClientInfo& client);
bool isLegacyKey(std::string_view key);

// Emulators and simulators on this Mac have no switch of their own; an
// Android phone on a cable is reported as on this Mac too.
bool isPhysicalPhone(bool onThisMac, bool isAndroid, std::string_view name,
                     const std::optional<std::string>& helperName);

// The welcome's micOnCircle feature: present only while the switch is on.
std::optional<bool> welcomeValue(bool on);
bool shouldResendWelcome(bool previous, bool current, const ClientInfo& client);

}  // namespace Kestrel::MicOnCircle
