/*
 * Reads the simulator tool's JSON listing into booted devices and picks one of them. `booted`
 * returns nothing for the whole listing if it fails to parse or if any runtime breaks the
 * object-of-arrays-of-objects shape. Otherwise it collects every device whose state is exactly
 * "Booted" and that has text udid and name members. It then stable-sorts them by the composed form
 * of the name. `match` chooses from that sorted result by exact name, falling back to a lone
 * device.
 */
#include "KestrelCore/Capture/SimctlDevices.hpp"

#include <algorithm>
#include <utility>

#include <nlohmann/json.hpp>

#include "KestrelProtocol/Support/CodingError.hpp"
#include "KestrelProtocol/Support/UnicodeText.hpp"
#include "KestrelProtocol/Support/UntypedJSON.hpp"

namespace Kestrel::SimctlDevices {
namespace {

// Every runtime maps to a list of objects, or the listing is not one we know.
bool hasListingShape(const nlohmann::json& runtimes) {
  if (!runtimes.is_object()) return false;
  // all_of is true over an empty object or an empty array. A listing with no runtimes therefore
  // passes the shape check and yields no devices.
  return std::all_of(runtimes.begin(), runtimes.end(), [](const nlohmann::json& devices) {
    return devices.is_array() &&
           std::all_of(devices.begin(), devices.end(), [](const nlohmann::json& d) { return d.is_object(); });
  });
}

const std::string* textMember(const nlohmann::json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return nullptr;
  // The pointer points into `object` and lives only as long as it does. A member that is missing
  // or not text gives null.
  return found->get_ptr<const std::string*>();
}

std::string lastIdentifierPart(const std::string& identifier) {
  const std::size_t dot = identifier.rfind('.');
  // An identifier with no dot is returned whole. An identifier ending in a dot gives the empty
  // text.
  return dot == std::string::npos ? identifier : identifier.substr(dot + 1);
}

}  // namespace

std::vector<Device> booted(std::string_view listing) {
  nlohmann::json root;
  try {
    // Any decoding failure makes the listing count as empty instead of propagating the error.
    root = UntypedJSON::parse(listing);
  } catch (const DecodingError&) {
    return {};
  }
  if (!root.is_object()) return {};
  const auto runtimes = root.find("devices");
  if (runtimes == root.end() || !hasListingShape(*runtimes)) return {};

  // Names paired with their composed forms, which the sort compares.
  std::vector<std::pair<std::string, Device>> found;
  for (const auto& [identifier, devices] : runtimes->items()) {
    for (const nlohmann::json& device : devices) {
      const std::string* state = textMember(device, "state");
      const std::string* udid = textMember(device, "udid");
      const std::string* name = textMember(device, "name");
      // A device that lacks one of the three text members, or is in another state, is skipped. The
      // rest of the listing is still read.
      if (state == nullptr || *state != "Booted" || udid == nullptr || name == nullptr) continue;
      // The composed name is used only as the sort key. The device keeps its name exactly as
      // listed.
      found.emplace_back(UnicodeText::nfc(*name), Device{*udid, *name, lastIdentifierPart(identifier)});
    }
  }
  // UTF-8 byte order is code point order.
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<Device> result;
  result.reserve(found.size());
  for (auto& entry : found) result.push_back(std::move(entry.second));
  return result;
}

std::optional<Device> match(const std::vector<Device>& devices, std::string_view deviceName) {
  // Names are compared byte for byte. A name that differs only in Unicode composition does not
  // match.
  const auto named = std::find_if(devices.begin(), devices.end(), [&](const Device& d) { return d.name == deviceName; });
  if (named != devices.end()) return *named;
  // With several devices and no exact name match, none is chosen.
  if (devices.size() == 1) return devices.front();
  return std::nullopt;
}

}  // namespace Kestrel::SimctlDevices
