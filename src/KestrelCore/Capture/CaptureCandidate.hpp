#pragma once

#include <optional>
#include <string>

#include "KestrelProtocol/Model/Size.hpp"

namespace Kestrel {

// One connected device that could take a capture, as the host builds it.
struct CaptureCandidate {
  std::string connectionID;               // the helper connection a capture request goes to
  std::string name;                       // as the connection reports it
  std::optional<std::string> helperName;  // as the phone-side helper announces itself
  std::optional<std::string> model;       // hardware model (Android devices)
  std::string osName;                     // "iOS"
  std::string osVersion;                  // "17.2"
  bool isAndroid = false;
  bool onThisMac = false;  // a Simulator or an emulator
  Size screen;             // in device points
  bool understandsCapture = false;

  bool operator==(const CaptureCandidate&) const = default;
};

}  // namespace Kestrel
