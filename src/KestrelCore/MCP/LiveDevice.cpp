/*
 * Decodes and encodes the desktop application's device records, builds the one-line text an agent
 * reads for a device, and forms short handles either from a connection id or from kind, name and
 * app id. Decoding goes through the record coder via text, so a record that fails to decode
 * becomes no device rather than an error. The route wording comes from a fixed table, with one
 * Android case handled before it.
 */
#include "KestrelCore/MCP/LiveDevice.hpp"

#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <utility>

#include "KestrelCore/TicketStore/ClipSourceNames.hpp"
#include "KestrelProtocol/Internal/RecordCoding.hpp"
#include "KestrelProtocol/Support/KestrelJSON.hpp"
#include "KestrelProtocol/Support/UnicodeText.hpp"
#include "KestrelProtocol/Support/UntypedJSON.hpp"

namespace Kestrel {

namespace {

// Supplies the default for a missing "connection" key, so a record without one uses its own id.
std::string connectionOfID(const LiveDevice& device) { return device.id; }

std::string routeText(const LiveDevice& device) {
  // An Android phone on adb is reported with the simulator route; only a
  // real emulator is one "on this Mac".
  if (device.route == "simulator" && UnicodeText::lowercased(device.os).starts_with("android") &&
      !ClipSourceNames::isGenericEmulatorName(device.name)) {
    return "USB, adb";
  }
  // Known route words map to display text; for example, "usb" gives "USB".
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 5> table = {{
      {"wifi", "Wi-Fi"},
      {"usb", "USB"},
      {"simulator", "Simulator or Emulator on this Mac"},
      {"relay", "relay"},
      {"adb", "adb"},
  }};
  for (const auto& [route, text] : table) {
    if (device.route == route) return std::string(text);
  }
  // Any other route word, including an empty one, is shown as it stands; when it is empty, line()
  // leaves out the comma.
  return device.route;
}

}  // namespace

// The desktop application's list may come from a newer or older build: only
// the three keys a device cannot do without are required.
KESTREL_DEFINE_RECORD(LiveDevice, KESTREL_FIELD(id), KESTREL_FIELD(connection).defaultedFrom(&connectionOfID).lenient(),
                      KESTREL_FIELD(name), KESTREL_FIELD(app), KESTREL_FIELD(appID).lenient().nullWhenAbsent(),
                      KESTREL_FIELD(kind).lenient(), KESTREL_FIELD(os).lenient(), KESTREL_FIELD(route).lenient(),
                      KESTREL_FIELD(viaVMService).lenient(), KESTREL_FIELD(pinned).lenient())

std::optional<LiveDevice> LiveDevice::fromJSON(const nlohmann::json& json) {
  try {
    // The untyped value is written back to text so that the same decoder and leniency rules apply
    // as for any other record; a CodingPathError from the decoder becomes no device.
    return KestrelJSON::decoder().decode<LiveDevice>(UntypedJSON::write(json));
  } catch (const CodingPathError&) {
    return std::nullopt;
  }
}

nlohmann::json LiveDevice::json() const { return UntypedJSON::parse(KestrelJSON::encoder(false).encode(*this)); }

std::string LiveDevice::label() const { return app + " on " + name; }

std::string LiveDevice::line() const {
  std::string detail;
  // A device reached through the Flutter VM service shows only that, not its OS or route.
  if (viaVMService) {
    detail = "Flutter VM service";
  } else {
    const std::string route = routeText(*this);
    detail = os;
    if (!detail.empty() && !route.empty()) detail += ", ";
    detail += route;
  }
  // For id "a1", app "Shop", name "Pixel", os "Android 14" and route "wifi", the line is "a1  Shop
  // on Pixel  (Android 14, Wi-Fi)"; when there is no OS and no route text, the brackets are left
  // out.
  std::string text = id + "  " + label();
  if (!detail.empty()) text += "  (" + detail + ")";
  return text;
}

std::string LiveDevice::handle(std::string_view connection) {
  static constexpr std::string_view relay = "relay:";
  std::string rest;
  rest.reserve(connection.size());
  // Every "relay:" is removed, not only a leading one: each pass appends the text before the next
  // match and skips past it, and the last pass appends the rest when find returns npos, so
  // "relay:AB12CD34EF" becomes "AB12CD34EF" and then "ab12cd34".
  while (!connection.empty()) {
    const std::size_t at = connection.find(relay);
    rest += connection.substr(0, at);
    if (at == std::string_view::npos) break;
    connection.remove_prefix(at + relay.size());
  }
  const std::string lower = UnicodeText::lowercased(rest);
  // The cut is made by graphemes, so a multi-byte character is never split; a result shorter than
  // 8 stays as it is.
  return std::string(UnicodeText::graphemePrefix(lower, 8));
}

std::string LiveDevice::stableHandle(std::string_view kind, std::string_view name,
                                     const std::optional<std::string>& appID) {
  // Each part is lower-cased first, so the handle does not depend on case; a missing app id hashes
  // as an empty third part.
  const std::string identity = UnicodeText::lowercased(kind) + "|" + UnicodeText::lowercased(name) + "|" +
                               UnicodeText::lowercased(appID.value_or(""));
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  // Each byte is XORed in and then multiplied; bytes are taken as unsigned so that non-ASCII text
  // hashes the same whether char is signed or not.
  for (const char byte : identity) {
    hash ^= static_cast<unsigned char>(byte);
    hash *= 0x100000001b3ULL;
  }
  static constexpr std::string_view digits = "0123456789abcdef";
  std::string text(8, '0');
  // Digit i reads the four bits starting at 60 - 4i, so i = 0 takes bits 60 to 63 and i = 7 takes
  // bits 32 to 35, giving the top half of the hash with the most significant digit first.
  for (int i = 0; i < 8; ++i) {
    text[static_cast<std::size_t>(i)] = digits[(hash >> (60 - 4 * i)) & 0xF];
  }
  return text;
}

}  // namespace Kestrel
