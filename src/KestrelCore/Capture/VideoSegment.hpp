#pragma once
// One recorded piece of a rolling video recording. The host keeps the files;
// clips are cut by the segments' dates alone.

#include <string>

#include "KestrelProtocol/Support/Date.hpp"

namespace Kestrel {

struct VideoSegment {
  std::string id;
  Date start;
  Date end;

  // end − start, in seconds.
  double duration() const { return seconds(start, end); }

  // Seconds from `from` to `to`: exact to the microsecond while the
  // difference fits 64 bits, and never overflowing for any two dates.
  static double seconds(Date from, Date to);

  bool operator==(const VideoSegment&) const = default;
};

}  // namespace Kestrel
