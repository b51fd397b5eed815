#include "KestrelCore/MCP/LiveDevice.hpp"

#include <array>
#include <cstdint>
#include <utility>

#include "KestrelCore/TicketStore/ClipSourceNames.hpp"
#include "KestrelProtocol/Support/Hasher.hpp"
#include "KestrelProtocol/Support/UnicodeText.hpp"

namespace kestrel {

namespace {

std::optional<std::string> textMember(const nlohmann::json& json, const char* key) {
  const auto member = json.find(key);
  if (member == json.end() || !member->is_string()) return std::nullopt;
  return member->get<std::string>();
}

bool flagMember(const nlohmann::json& json, const char* key) {
  const auto member = json.find(key);
  return member != json.end() && member->is_boolean() && member->get<bool>();
}

std::string routeText(const LiveDevice& device) {
  // An Android phone on adb is reported with the simulator route; only a
  // real emulator is one "on this Mac".
  if (device.route == "simulator" && UnicodeText::lowercased(device.os).starts_with("android") &&
      !ClipSourceNames::isGenericEmulatorName(device.name)) {
    return "USB, adb";
  }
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
  return device.route;
}

}  // namespace

std::optional<LiveDevice> LiveDevice::fromJSON(const nlohmann::json& json) {
  if (!json.is_object()) return std::nullopt;
  auto id = textMember(json, "id");
  auto name = textMember(json, "name");
  auto app = textMember(json, "app");
  if (!id || !name || !app) return std::nullopt;
  LiveDevice device;
  device.connection = textMember(json, "connection").value_or(*id);
  device.id = std::move(*id);
  device.name = std::move(*name);
  device.app = std::move(*app);
  device.appID = textMember(json, "appID");
  device.kind = textMember(json, "kind").value_or("");
  device.os = textMember(json, "os").value_or("");
  device.route = textMember(json, "route").value_or("");
  device.viaVMService = flagMember(json, "viaVMService");
  device.pinned = flagMember(json, "pinned");
  return device;
}

nlohmann::json LiveDevice::json() const {
  return nlohmann::json{
      {"id", id},
      {"connection", connection},
      {"name", name},
      {"app", app},
      {"appID", appID ? nlohmann::json(*appID) : nlohmann::json(nullptr)},
      {"kind", kind},
      {"os", os},
      {"route", route},
      {"viaVMService", viaVMService},
      {"pinned", pinned},
  };
}

std::string LiveDevice::label() const { return app + " on " + name; }

std::string LiveDevice::line() const {
  std::string detail;
  if (viaVMService) {
    detail = "Flutter VM service";
  } else {
    const std::string route = routeText(*this);
    detail = os;
    if (!detail.empty() && !route.empty()) detail += ", ";
    detail += route;
  }
  std::string text = id + "  " + label();
  if (!detail.empty()) text += "  (" + detail + ")";
  return text;
}

std::string LiveDevice::handle(std::string_view connection) {
  static constexpr std::string_view relay = "relay:";
  std::string rest;
  rest.reserve(connection.size());
  while (!connection.empty()) {
    const std::size_t at = connection.find(relay);
    rest += connection.substr(0, at);
    if (at == std::string_view::npos) break;
    connection.remove_prefix(at + relay.size());
  }
  const std::string lower = UnicodeText::lowercased(rest);
  return std::string(UnicodeText::graphemePrefix(lower, 8));
}

std::string LiveDevice::stableHandle(std::string_view kind, std::string_view name,
                                     const std::optional<std::string>& appID) {
  const std::string identity = UnicodeText::lowercased(kind) + "|" + UnicodeText::lowercased(name) + "|" +
                               UnicodeText::lowercased(appID.value_or(""));
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (const char byte : identity) {
    hash ^= static_cast<unsigned char>(byte);
    hash *= 0x100000001b3ULL;
  }
  static constexpr std::string_view digits = "0123456789abcdef";
  std::string text(8, '0');
  for (int i = 0; i < 8; ++i) {
    text[static_cast<std::size_t>(i)] = digits[(hash >> (60 - 4 * i)) & 0xF];
  }
  return text;
}

std::size_t LiveDevice::hashValue() const {
  Hasher hasher;
  const std::hash<std::string> text;
  for (const std::string* value : {&id, &connection, &name, &app, &kind, &os, &route}) hasher.combine(text(*value));
  hasher.combine(appID ? 1 + text(*appID) : 0);
  hasher.combine(viaVMService);
  hasher.combine(pinned);
  return hasher.finish();
}

}  // namespace kestrel
