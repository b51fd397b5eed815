// The app's log in the threadtime layout. Every line of a small input is
// also read with the pattern engine, which must read it as the hand scanner
// does; the console keeps at most its limit of lines.

#include <algorithm>
#include <string_view>

#include "FuzzTarget.hpp"
#include "KestrelCore/Snapshots/AndroidSnapshot.hpp"

KESTREL_FUZZ_TARGET(AndroidLogcat) {
  using namespace Kestrel;
  constexpr std::size_t engineLimit = 1024;
  if (data.size() <= engineLimit) {
    std::size_t start = 0;
    while (start <= data.size()) {
      const std::size_t end = std::min(data.find('\n', start), data.size());
      const std::string_view line = data.substr(start, end - start);
      start = end + 1;
      if (AndroidSnapshot::parseLogcatLine(line) != AndroidSnapshot::parseLogcatLine(line, PatternSearch::engine)) {
        Fuzz::fail("the scanner and the pattern engine read a line differently");
      }
    }
  }
  const Date capture = Date::parseISO8601("2024-03-31T03:30:00+02:00").value();
  constexpr std::size_t limit = 50;
  if (AndroidSnapshot::parseLogcat(data, capture, "Europe/Berlin", std::nullopt, limit).size() > limit) {
    Fuzz::fail("more lines than the limit");
  }
  const std::vector<LogLine> own = AndroidSnapshot::parseLogcat(data, capture, "Europe/Berlin", 4242, limit);
  if (own.size() > limit) Fuzz::fail("more lines than the limit");
}
