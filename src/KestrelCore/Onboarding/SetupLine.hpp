#pragma once
// One line of a setup checklist, as the host draws it.

#include <optional>
#include <string>

namespace Kestrel {

// The mark drawn before a line.
enum class SetupTick { upcoming, active, done, caution };

struct SetupLine {
  SetupTick tick = SetupTick::upcoming;
  std::string title;
  std::optional<std::string> subtitle;  // the smaller text under the title

  bool operator==(const SetupLine&) const = default;
};

}  // namespace Kestrel
