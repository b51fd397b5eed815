#pragma once
// Whether a helper's failure report is taken at all: at most `perMinute`
// within any 60 seconds and `perHour` within any 3600 from one connection.
// Refused reports are not kept, so a connection that keeps sending is taken
// again once its oldest taken report leaves the window. A plain value: the
// host serialises its calls.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace Kestrel {

class DiagnosticIntake {
 public:
  DiagnosticIntake(std::int64_t perMinute, std::int64_t perHour) : perMinute(perMinute), perHour(perHour) {}

  // `now` in seconds on one clock for the life of the intake.
  bool allow(std::string_view connection, double now);
  void forget(std::string_view connection);

  std::int64_t perMinute;
  std::int64_t perHour;

 private:
  // Times of the taken reports, oldest first, none older than an hour.
  std::map<std::string, std::vector<double>, std::less<>> seen;
};

}  // namespace Kestrel
