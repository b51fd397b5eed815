#pragma once
// What the Mac tells a helper about itself in "welcome": the application and
// its feature switches.

#include <optional>
#include <string>

#include "KestrelProtocol/Support/Record.hpp"

namespace Kestrel {

struct MacInfo {
  std::string name;
  std::optional<std::string> appVersion;

  KESTREL_RECORD(MacInfo)
};

// The switches other than `voiceOnMac` have three states: a Mac that says
// nothing about one leaves the helper's own choice alone, which is not the
// same as switching it off.
struct Features {
  bool voiceOnMac = false;
  std::optional<bool> voice;
  std::optional<bool> macRecordsVideo;
  std::optional<bool> micOnCircle;
  std::optional<bool> handsFree;

  KESTREL_RECORD(Features)
};

}  // namespace Kestrel
