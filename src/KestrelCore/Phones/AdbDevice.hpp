#pragma once
// One Android device as adb lists it. Running adb is the host's job; the
// library only reads what it printed: the long device listing ("adb devices
// -l"), the reverse-forwarding listing, and the models that connected
// helpers report, to keep the phone a helper already runs on out of the adb
// list.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "KestrelCore/Phones/DeviceRoute.hpp"
#include "KestrelProtocol/Support/EnumText.hpp"
#include "KestrelProtocol/Support/Record.hpp"

namespace Kestrel {

struct AdbDevice {
  enum class State { device, unauthorized, offline, other };

  std::string serial;  // also the device's identity
  State state = State::other;
  std::optional<std::string> model;  // the "model:" field as adb wrote it, underscores kept

  // An emulator's serial begins "emulator-"; it may carry a colon too.
  bool isEmulator() const;
  // Connected over the network: an address and port, or an mDNS-discovered
  // wireless-debugging service.
  bool isWireless() const;
  // The emulator test comes first: an emulator reached by address is still
  // on this Mac.
  DeviceRoute route() const;
  // The model (else the serial) with "_" read as a space and the words
  // rejoined with single spaces; an empty model stays empty.
  std::string displayName() const;
  // Whether a helper reporting `helperModel` runs on this phone: the helper's
  // model key ends with this device's (makers put their name in front). A
  // device without a model, or with one that has no letters or digits,
  // matches nothing.
  bool isSameDevice(std::string_view helperModel) const;

  // The devices of the long listing, in the order of their lines. Lines are
  // trimmed of spaces and tabs; the header, the adb server's "*" status
  // lines and lines of fewer than two fields are skipped. Never fails.
  static std::vector<AdbDevice> parse(std::string_view listing);
  // Whether the reverse-forwarding listing links the device's `port` to the
  // same port on the Mac: a line of at least 3 fields whose last two are both
  // "tcp:<port>".
  static bool reverseListHasLink(std::string_view listing, int port);
  // The devices without those a connected helper runs on, in their order. A
  // ready device is dropped when one of the helper models claims it and no
  // other ready device with another serial; an ambiguous claim tries the
  // next helper model. Devices that are not ready or have no model stay.
  static std::vector<AdbDevice> withoutHelper(const std::vector<AdbDevice>& devices,
                                              const std::vector<std::string>& helperModels);

  KESTREL_RECORD(AdbDevice)
};

// adb's own words; any other (the "no" of a line that lacks permissions)
// reads as `other`.
template <>
struct EnumText<AdbDevice::State> {
  static constexpr std::string_view typeName = "State";
  static constexpr std::array<std::string_view, 4> raw = {"device", "unauthorized", "offline", "other"};
  static constexpr AdbDevice::State fallback = AdbDevice::State::other;
};

}  // namespace Kestrel
