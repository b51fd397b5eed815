/*
 * Caps reports per connection with a list of the times of taken reports. `allow` prunes times an
 * hour old or more, checks the hourly cap and then the minute cap, and only then records `now`.
 * `forget` drops a connection's whole history.
 */
#include "KestrelCore/Analytics/DiagnosticIntake.hpp"

#include <algorithm>

namespace Kestrel {

bool DiagnosticIntake::allow(std::string_view connection, double now) {
  auto found = seen.find(connection);
  if (found == seen.end()) found = seen.emplace(std::string(connection), std::vector<double>()).first;
  auto& times = found->second;
  // A time exactly 3600 seconds old is dropped; the minute count below likewise takes only times
  // under 60 seconds old.
  std::erase_if(times, [now](double t) { return !(now - t < 3600); });
  if (static_cast<std::int64_t>(times.size()) >= perHour) return false;
  const auto lastMinute = std::count_if(times.begin(), times.end(), [now](double t) { return now - t < 60; });
  if (lastMinute >= perMinute) return false;
  times.push_back(now);
  return true;
}

void DiagnosticIntake::forget(std::string_view connection) {
  if (const auto found = seen.find(connection); found != seen.end()) seen.erase(found);
}

}  // namespace Kestrel
