#pragma once
// Which recorded segments a clip of a time window is cut from, and which
// segments are old enough to delete. Works on dates only.

#include <optional>
#include <vector>

#include "KestrelCore/Capture/VideoSegment.hpp"
#include "KestrelProtocol/Support/Date.hpp"

namespace Kestrel {

struct SegmentSelection {
  std::vector<VideoSegment> segments;  // ascending start
  double trimStart = 0;                // seconds from the first segment's start to the clip's
  double duration = 0;                 // seconds of the window the segments cover
  // No gap between the segments, nor at either end of the window, is longer
  // than the tolerance; overlapping segments leave no gap.
  bool complete = false;

  // The segments that overlap the window from `from` to `to` (touching it at
  // one instant is not overlapping), in start order, with where the clip
  // starts in the first and how long it runs; none when nothing covers a
  // moment of the window. `tolerance` is in seconds.
  static std::optional<SegmentSelection> select(std::vector<VideoSegment> segments, Date from, Date to,
                                                double tolerance);

  // The segments that ended more than `keep` seconds before `now`, in start
  // order. The latest to start is never among them: it may still be
  // recording.
  static std::vector<VideoSegment> expired(std::vector<VideoSegment> segments, Date now, double keep);

  bool operator==(const SegmentSelection&) const = default;
};

}  // namespace Kestrel
