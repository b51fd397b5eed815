#pragma once
// A phone-side helper's self-description, sent in "hello": what kind of
// helper it is, where it runs, and which newer features it understands.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "KestrelProtocol/Model/AppInfo.hpp"
#include "KestrelProtocol/Model/DeviceInfo.hpp"
#include "KestrelProtocol/Support/EnumText.hpp"
#include "KestrelProtocol/Support/Record.hpp"

namespace Kestrel {

struct ClientInfo {
  enum class Kind { ios, android, flutter, reactNative, other };

  // The names a helper lists in `capabilities`, compared whole and
  // case-sensitive.
  static constexpr std::string_view captureCapability = "capture";
  static constexpr std::string_view macVideoCapability = "macVideo";
  static constexpr std::string_view micOnCircleCapability = "micOnCircle";
  static constexpr std::string_view handsFreeCapability = "handsFree";
  static constexpr std::string_view liveSessionCapability = "liveSession";
  static constexpr std::string_view destinationsCapability = "destinations";

  Kind kind = Kind::other;
  std::string sdkVersion;
  AppInfo app;
  DeviceInfo device;
  std::optional<std::string> projectRoot;
  // Absent and empty differ on the wire, though neither names a feature.
  std::optional<std::vector<std::string>> capabilities;
  std::optional<std::string> captureSource;
  std::optional<std::string> deviceId;

  bool understands(std::string_view capability) const;
  bool understandsCapture() const { return understands(captureCapability); }
  bool understandsMacVideo() const { return understands(macVideoCapability); }
  bool understandsMicOnCircle() const { return understands(micOnCircleCapability); }
  bool understandsHandsFree() const { return understands(handsFreeCapability); }
  bool understandsLiveSession() const { return understands(liveSessionCapability); }
  bool understandsDestinations() const { return understands(destinationsCapability); }

  // Whether the helper re-reads a "welcome" sent after a setting changed:
  // only helpers that know one of the switches such a welcome carries do.
  bool handlesRepeatedWelcome() const;

  KESTREL_RECORD(ClientInfo)
};

// A newer helper's kind, and the near-miss "reactNative", read as other.
template <>
struct EnumText<ClientInfo::Kind> {
  static constexpr std::string_view typeName = "Kind";
  static constexpr std::array<std::string_view, 5> raw = {"ios", "android", "flutter", "react-native", "other"};
  static constexpr ClientInfo::Kind fallback = ClientInfo::Kind::other;
};

}  // namespace Kestrel
