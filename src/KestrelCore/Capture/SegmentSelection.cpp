/*
 * Picks the segments a clip of a time window is cut from, and the segments old enough to delete,
 * using dates only. Both functions first stable-sort by start, so segments with equal starts keep
 * their input order. Both then filter with strict comparisons. `select` goes on to work out the
 * covered span, the offset into the first segment and whether any gap is longer than the
 * tolerance.
 */
#include "KestrelCore/Capture/SegmentSelection.hpp"

#include <algorithm>

namespace Kestrel {
namespace {

void sortByStart(std::vector<VideoSegment>& segments) {
  std::stable_sort(segments.begin(), segments.end(),
                   [](const VideoSegment& a, const VideoSegment& b) { return a.start < b.start; });
}

}  // namespace

std::optional<SegmentSelection> SegmentSelection::select(std::vector<VideoSegment> segments, Date from, Date to,
                                                         double tolerance) {
  sortByStart(segments);
  // Keeps a segment only if end > from and start < to. A segment that ends exactly at `from`, or
  // starts exactly at `to`, is dropped.
  std::erase_if(segments, [&](const VideoSegment& s) { return !(s.end > from && s.start < to); });
  if (segments.empty()) return std::nullopt;

  const VideoSegment& first = segments.front();
  const VideoSegment& last = segments.back();
  const Date coveredFrom = std::max(first.start, from);
  const Date coveredTo = std::min(last.end, to);
  // An empty or reversed window (from >= to) can still let a long segment through the filter. This
  // check turns that case into none.
  if (!(coveredTo > coveredFrom)) return std::nullopt;

  // Overlapping segments give negative gaps, which never count.
  bool complete = !(VideoSegment::seconds(from, first.start) > tolerance) &&
                  !(VideoSegment::seconds(last.end, to) > tolerance);
  // Each gap runs from one segment's end to the next one's start. For example, an end at 10.0 s
  // and a next start at 10.4 s, with tolerance 0.5, stays complete.
  for (std::size_t i = 1; complete && i < segments.size(); ++i) {
    complete = !(VideoSegment::seconds(segments[i - 1].end, segments[i].start) > tolerance);
  }
  // trimStart is 0 when the first segment starts inside the window. It is positive when the first
  // segment began before `from`.
  const double trimStart = VideoSegment::seconds(first.start, coveredFrom);
  const double duration = VideoSegment::seconds(coveredFrom, coveredTo);
  return SegmentSelection{std::move(segments), trimStart, duration, complete};
}

std::vector<VideoSegment> SegmentSelection::expired(std::vector<VideoSegment> segments, Date now, double keep) {
  sortByStart(segments);
  // After sorting, the back is the latest start; among ties it is the last one given. It is
  // removed before the age filter, so it can never be returned.
  if (!segments.empty()) segments.pop_back();
  // The test is strict: a segment that ended exactly `keep` seconds before `now` is kept.
  std::erase_if(segments, [&](const VideoSegment& s) { return !(VideoSegment::seconds(s.end, now) > keep); });
  return segments;
}

}  // namespace Kestrel
