/*
 * Reads adb's text output: parse turns a device listing into AdbDevice values, reverseListHasLink
 * looks for a port mapping in a reverse listing, and withoutHelper drops the device a helper runs
 * on. All of them split lines at newlines and fields at runs of spaces and tabs through two shared
 * helpers. Device matching passes both models through EmbeddedDeviceRules::adbKey and compares the
 * keys by suffix. Route and display name come only from the serial and model.
 */
#include "KestrelCore/Phones/AdbDevice.hpp"

#include <algorithm>

#include "KestrelCore/TicketStore/EmbeddedDeviceRules.hpp"
#include "KestrelProtocol/Internal/RecordCoding.hpp"
#include "KestrelProtocol/Model/DeviceNames.hpp"

namespace Kestrel {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The line's fields at runs of spaces and tabs, none empty.
std::vector<std::string_view> adbFields(std::string_view line) {
  // For example, "abc  device\tmodel:X" gives "abc", "device" and "model:X"; leading or trailing
  // blanks add no empty field.
  std::vector<std::string_view> fields;
  std::size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && isBlank(line[at])) ++at;
    const std::size_t start = at;
    while (at < line.size() && !isBlank(line[at])) ++at;
    if (at > start) fields.push_back(line.substr(start, at - start));
  }
  return fields;
}

// Each non-empty line of the listing, in order.
template <class Visit>
void forEachAdbLine(std::string_view listing, Visit visit) {
  std::size_t start = 0;
  // The <= also visits the text after the last newline; when the listing ends with a newline, that
  // last slice is empty and skipped.
  while (start <= listing.size()) {
    std::size_t end = listing.find('\n', start);
    if (end == std::string_view::npos) end = listing.size();
    if (end > start) visit(listing.substr(start, end - start));
    start = end + 1;
  }
}

// Whether `helperKey` claims a device: its own key is not empty and ends
// the helper's.
bool claims(const std::string& helperKey, const AdbDevice& device) {
  if (!device.model) return false;
  const std::string key = EmbeddedDeviceRules::adbKey(*device.model);
  // An empty key claims nothing, so a model whose key comes out empty never matches any helper.
  return !key.empty() && helperKey.ends_with(key);
}

}  // namespace

KESTREL_DEFINE_RECORD(AdbDevice, KESTREL_FIELD(serial), KESTREL_FIELD(state), KESTREL_FIELD(model))

bool AdbDevice::isEmulator() const { return serial.starts_with("emulator-"); }

bool AdbDevice::isWireless() const {
  // Either a colon or the tls-connect marker anywhere in the serial counts as wireless.
  return serial.find(':') != std::string::npos || serial.find("._adb-tls-connect") != std::string::npos;
}

DeviceRoute AdbDevice::route() const {
  // Emulators are checked first, so an emulator serial is never reported as wifi or USB.
  if (isEmulator()) return DeviceRoute::simulator;
  return isWireless() ? DeviceRoute::wifi : DeviceRoute::usb;
}

std::string AdbDevice::displayName() const {
  // Falls back to the serial when no model was listed; underscores become spaces before tidying,
  // so "Phone_8" reaches DeviceNames::tidy as "Phone 8".
  std::string name = model.value_or(serial);
  std::replace(name.begin(), name.end(), '_', ' ');
  return DeviceNames::tidy(name);
}

bool AdbDevice::isSameDevice(std::string_view helperModel) const {
  // Uses the same suffix test as withoutHelper.
  return claims(EmbeddedDeviceRules::adbKey(helperModel), *this);
}

std::vector<AdbDevice> AdbDevice::parse(std::string_view listing) {
  std::vector<AdbDevice> devices;
  forEachAdbLine(listing, [&](std::string_view line) {
    std::size_t first = 0;
    std::size_t last = line.size();
    while (first < last && isBlank(line[first])) ++first;
    while (last > first && isBlank(line[last - 1])) --last;
    line = line.substr(first, last - first);
    // Blank lines, the listing's header and lines starting with '*' produce no device.
    if (line.empty() || line.starts_with("List of devices") || line.starts_with('*')) return;
    const std::vector<std::string_view> fields = adbFields(line);
    // A line needs at least a serial and a state; an unknown state word becomes other instead of
    // dropping the device.
    if (fields.size() < 2) return;
    AdbDevice device;
    device.serial = std::string(fields[0]);
    device.state = fromRawValue<State>(fields[1]).value_or(State::other);
    constexpr std::string_view modelPrefix = "model:";
    // Only the first model: field is taken; any other extra fields are ignored.
    for (std::size_t i = 2; i < fields.size(); ++i) {
      if (fields[i].starts_with(modelPrefix)) {
        device.model = std::string(fields[i].substr(modelPrefix.size()));
        break;
      }
    }
    devices.push_back(std::move(device));
  });
  return devices;
}

bool AdbDevice::reverseListHasLink(std::string_view listing, int port) {
  const std::string link = "tcp:" + std::to_string(port);
  bool found = false;
  forEachAdbLine(listing, [&](std::string_view line) {
    const std::vector<std::string_view> fields = adbFields(line);
    const std::size_t n = fields.size();
    // The line must end with two fields both equal to tcp:port, such as "serial tcp:8080 tcp:8080"
    // for port 8080; lines with fewer than three fields never match.
    if (n >= 3 && fields[n - 1] == link && fields[n - 2] == link) found = true;
  });
  return found;
}

std::vector<AdbDevice> AdbDevice::withoutHelper(const std::vector<AdbDevice>& devices,
                                                const std::vector<std::string>& helperModels) {
  // With no helper models the list comes back unchanged.
  if (helperModels.empty()) return devices;
  std::vector<std::string> helperKeys;
  helperKeys.reserve(helperModels.size());
  for (const std::string& model : helperModels) helperKeys.push_back(EmbeddedDeviceRules::adbKey(model));

  const auto isHelpersOwn = [&](const AdbDevice& device) {
    // Only a ready device that lists a model can be the helper's own.
    if (device.state != State::device || !device.model) return false;
    for (const std::string& helperKey : helperKeys) {
      if (!claims(helperKey, device)) continue;
      // Two ready phones of one model: the helper could run on either, so
      // this helper model decides nothing.
      const bool ambiguous = std::any_of(devices.begin(), devices.end(), [&](const AdbDevice& other) {
        return other.state == State::device && other.serial != device.serial && claims(helperKey, other);
      });
      // An ambiguous key decides nothing, but a later helper key may still claim this device.
      if (!ambiguous) return true;
    }
    return false;
  };

  // Kept devices stay in their input order.
  std::vector<AdbDevice> kept;
  for (const AdbDevice& device : devices) {
    if (!isHelpersOwn(device)) kept.push_back(device);
  }
  return kept;
}

}  // namespace Kestrel
