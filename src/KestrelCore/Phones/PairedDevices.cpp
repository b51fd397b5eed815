/*
 * Keeps the Mac's list of pairings. make normalizes an entry's bundle id. adopt drops the entry
 * with the new pairing's id, and those it supersedes, before appending it. learnApp fills in a
 * pairing's app once. Entries are coded as records through the record macros, and each converts to
 * an ApprovedDevice for the pairing layer.
 */
#include "KestrelCore/Phones/PairedDevices.hpp"

#include <algorithm>
#include <utility>

#include "KestrelProtocol/Internal/RecordCoding.hpp"
#include "KestrelProtocol/Support/UnicodeText.hpp"

namespace Kestrel {

KESTREL_DEFINE_RECORD(PairedDevice, KESTREL_FIELD(id), KESTREL_FIELD(name), KESTREL_FIELD(pairedAt),
                      KESTREL_FIELD(devicePublicKey), KESTREL_FIELD(bundleId), KESTREL_FIELD(appName))

PairedDevice PairedDevice::make(std::string id, std::string name, Date pairedAt,
                                std::optional<std::string> devicePublicKey,
                                const std::optional<std::string>& bundleId, std::optional<std::string> appName) {
  return PairedDevice{std::move(id),
                      std::move(name),
                      pairedAt,
                      std::move(devicePublicKey),
                      PairedDevices::knownBundleID(bundleId),
                      std::move(appName)};
}

std::string PairedDevice::title() const {
  // An absent, empty or same-as-name app name adds nothing; name "Tablet" with app "Notes" gives
  // "Tablet · Notes".
  if (!appName || appName->empty() || *appName == name) return name;
  return name + " \u00B7 " + *appName;
}

ApprovedDevice PairedDevice::approved() const {
  // A missing public key becomes the empty string.
  return ApprovedDevice{id, devicePublicKey.value_or(""), name, pairedAt};
}

std::optional<std::string> PairedDevices::knownBundleID(const std::optional<std::string>& bundleId) {
  if (!bundleId) return std::nullopt;
  const std::string_view trimmed = UnicodeText::trimmedWhiteSpace(*bundleId);
  // Lowercasing is only for the comparison, so "UNKNOWN" is refused as well.
  if (trimmed.empty() || UnicodeText::lowercased(trimmed) == "unknown") return std::nullopt;
  return std::string(trimmed);
}

std::vector<std::string> PairedDevices::adopt(PairedDevice device) {
  // Superseded ids are collected before erasing so they can be returned. An entry with the new
  // pairing's own id is removed too, but it is not reported.
  std::vector<std::string> replaced;
  for (const PairedDevice& entry : devices_) {
    if (entry.id != device.id && entry.name == device.name && entry.bundleId == device.bundleId) {
      replaced.push_back(entry.id);
    }
  }
  std::erase_if(devices_, [&](const PairedDevice& entry) {
    return entry.id == device.id || std::find(replaced.begin(), replaced.end(), entry.id) != replaced.end();
  });
  // Appending keeps the list in order of addition, so a phone that pairs again moves to the end.
  devices_.push_back(std::move(device));
  return replaced;
}

bool PairedDevices::learnApp(const std::string& pairID, const std::optional<std::string>& bundleId,
                             const std::optional<std::string>& appName) {
  std::optional<std::string> known = knownBundleID(bundleId);
  if (!known) return false;
  const auto entry =
      std::find_if(devices_.begin(), devices_.end(), [&](const PairedDevice& device) { return device.id == pairID; });
  // An unknown pair id, or an entry whose bundle id is already set, changes nothing. An app name
  // already recorded is not overwritten either.
  if (entry == devices_.end() || entry->bundleId) return false;
  entry->bundleId = std::move(known);
  if (!entry->appName) entry->appName = appName;
  return true;
}

void PairedDevices::remove(const std::string& pairID) {
  std::erase_if(devices_, [&](const PairedDevice& device) { return device.id == pairID; });
}

}  // namespace Kestrel
