#pragma once
// One phone, simulator or emulator whose running app the live tools can drive,
// as the desktop application reports it. The host assigns the ids; the two
// handle functions are the ways this library forms a short one.

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "KestrelProtocol/Support/Record.hpp"

namespace Kestrel {

struct LiveDevice {
  std::string id;          // short id the agent passes as `target`
  std::string connection;  // the desktop application's connection id
  std::string name;
  std::string app;
  std::optional<std::string> appID;
  std::string kind;
  std::string os;
  std::string route;  // "wifi", "usb", "simulator", "relay", "adb" or another word
  bool viaVMService = false;
  bool pinned = false;

  // No device when "id", "name" or "app" is missing or not text; the other
  // keys fall back to their defaults when missing or of another type, and a
  // missing "connection" is the id.
  static std::optional<LiveDevice> fromJSON(const nlohmann::json& json);
  // All ten keys; "appID" is null when there is none. The record's own JSON
  // form, as an untyped value.
  nlohmann::json json() const;

  // The app, " on ", the name.
  std::string label() const;
  // The id, the label and, in brackets, how the phone is reached.
  std::string line() const;

  // The connection id without "relay:", lower-cased, cut to 8 characters.
  static std::string handle(std::string_view connection);
  // The upper 32 bits of the 64-bit FNV-1a hash of "kind|name|appID"
  // (lower-cased), as 8 lower-case hexadecimal digits.
  static std::string stableHandle(std::string_view kind, std::string_view name,
                                  const std::optional<std::string>& appID);

  KESTREL_RECORD(LiveDevice)
};

}  // namespace Kestrel
