#pragma once

#include <optional>
#include <string>

namespace Kestrel {

// One USB video screen the Mac sees: a phone on a cable offering its screen.
struct USBScreenIdentity {
  std::string id;    // the host's identifier of the video source
  std::string name;  // normally the phone's name
  std::optional<std::string> hardwareModel;  // "iPhone15,2", when the source reports one

  bool operator==(const USBScreenIdentity&) const = default;
};

}  // namespace Kestrel
