#pragma once

#include <cstdint>
#include <string>

#include "KestrelCore/Capture/PhoneWindowName.hpp"

namespace Kestrel {

// A Mac window that may show a phone, already named by its kind.
struct ClipWindowInfo {
  std::uint32_t id = 0;  // the window number
  std::string owner;     // kept and compared, never interpreted
  std::string title;
  PhoneWindowName::Kind kind = PhoneWindowName::Kind::other;

  bool operator==(const ClipWindowInfo&) const = default;
};

}  // namespace Kestrel
