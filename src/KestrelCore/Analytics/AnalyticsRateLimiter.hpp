#pragma once
// Whether one more event may be sent: at most `perEvent` of one name per
// window and `overall` of all names together. A window begins at the first
// event after it lapsed, not on a fixed grid. Times are in the unit of the
// engine's clock; the host chooses every figure.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace Kestrel {

class AnalyticsRateLimiter {
 public:
  AnalyticsRateLimiter(std::int64_t perEvent, std::int64_t overall, double window)
      : perEvent(perEvent), overall(overall), window(window) {}

  bool allow(std::string_view name, double now);
  std::int64_t dropped() const { return droppedCount; }

 private:
  struct NameWindow {
    double start;
    std::int64_t count;
  };
  struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };

  std::int64_t perEvent;
  std::int64_t overall;
  double window;
  std::unordered_map<std::string, NameWindow, NameHash, std::equal_to<>> perStarts;
  double allStart = 0;
  std::int64_t allCount = 0;
  std::int64_t droppedCount = 0;
};

}  // namespace Kestrel
