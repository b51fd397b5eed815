/*
 * Builds the texts and keys behind the mic-on-circle switches. It gives the Mac's subtitle and a
 * phone's key, taken from the helper's device id or else from its model and name. It also decides
 * whether a connection gets a switch of its own, the welcome's feature value, and when the welcome
 * must be sent again.
 */
#include "KestrelCore/Phones/MicOnCircle.hpp"

#include "KestrelCore/TicketStore/ClipSourceNames.hpp"
#include "KestrelProtocol/Support/UnicodeText.hpp"

namespace Kestrel::MicOnCircle {

std::string macSubtitle(std::string_view shortcut) {
  if (shortcut.empty()) return "Start the mic when I circle on this Mac.";
  return "Start the mic when I circle with " + std::string(shortcut) + ".";
}

// An id that trims to nothing, or one longer than maxDeviceIdChars graphemes, falls through to the
// name key. For example, an absent id with model " Pixel 8 " and name "Lab Phone" gives
// "name:pixel 8|lab phone".
std::string phoneKey(const std::optional<std::string>& deviceId, std::string_view model, std::string_view name) {
  if (deviceId) {
    const std::string_view id = UnicodeText::trimmedWhiteSpace(*deviceId);
    if (!id.empty() && UnicodeText::graphemeCount(id) <= maxDeviceIdChars) return "id:" + UnicodeText::lowercased(id);
  }
  return "name:" + UnicodeText::lowercased(UnicodeText::trimmedBlanks(model)) + "|" +
         UnicodeText::lowercased(UnicodeText::trimmedBlanks(name));
}

std::string phoneKey(const ClientInfo& client) {
  return phoneKey(client.deviceId, client.device.model, client.device.displayName());
}

bool isLegacyKey(std::string_view key) { return key.starts_with("name:"); }

bool isPhysicalPhone(bool onThisMac, bool isAndroid, std::string_view name,
                     const std::optional<std::string>& helperName) {
  // Anything not on this Mac counts as a phone. On this Mac only an Android device can count, and
  // only when the helper's name (or the device name if there is none) is not a generic emulator
  // name.
  if (!onThisMac) return true;
  if (!isAndroid) return false;
  return !ClipSourceNames::isGenericEmulatorName(helperName ? std::string_view(*helperName) : name);
}

std::optional<bool> welcomeValue(bool on) { return on ? std::optional<bool>(true) : std::nullopt; }

// Resent only when the switch really flipped and the client can take a second welcome.
bool shouldResendWelcome(bool previous, bool current, const ClientInfo& client) {
  return previous != current && client.handlesRepeatedWelcome();
}

}  // namespace Kestrel::MicOnCircle
