#pragma once
// A stopwatch carried along the road of one ticket to an agent, stopped at
// each step, so that each step's time can be reported. Time spent waiting
// for the person is left out by restarting the watch without recording.
// A plain value with one owner; only the clock may be called from any thread.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string_view>

#include "KestrelCore/Analytics/AnalyticsProperty.hpp"
#include "KestrelProtocol/Support/Date.hpp"
#include "KestrelProtocol/Support/EnumText.hpp"

namespace Kestrel {

class TicketLaps {
 public:
  enum class Step { build, prepare, destinations, deliver };
  using Clock = std::function<Date()>;

  explicit TicketLaps(Clock clock);

  // Records the time since the lap began, in whole milliseconds (halves away
  // from zero, never below 0), replacing the step's earlier value.
  void lap(Step step);
  void skip();
  std::int64_t total() const;

  const std::map<Step, std::int64_t>& milliseconds() const { return recorded; }
  Date last() const { return lapStart; }

  // The property that reports the step ("build" as "build_ms").
  static AnalyticsProperty property(Step step);

 private:
  Clock clock;
  std::map<Step, std::int64_t> recorded;
  Date lapStart;
};

template <>
struct EnumText<TicketLaps::Step> {
  static constexpr std::string_view typeName = "Step";
  static constexpr std::array<std::string_view, 4> raw = {"build", "prepare", "destinations", "deliver"};
};

}  // namespace Kestrel
