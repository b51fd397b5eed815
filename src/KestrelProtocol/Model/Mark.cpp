/*
 * Defines Mark's record coding and its factory. Both take missing bounds from the points: the
 * coding passes boundsOfPoints as the source for the bounds field's default, and make calls
 * Rect::bounding directly.
 */
#include "KestrelProtocol/Model/Mark.hpp"

#include "KestrelProtocol/Internal/RecordCoding.hpp"

namespace Kestrel {
namespace {

Rect boundsOfPoints(const Mark& mark) { return Rect::bounding(mark.points); }

}  // namespace

KESTREL_DEFINE_RECORD(Mark, KESTREL_FIELD(points).defaulted(), KESTREL_FIELD(bounds).defaultedFrom(&boundsOfPoints),
                      KESTREL_FIELD(frameIndex), KESTREL_FIELD(note), KESTREL_FIELD(clipMs))

Mark Mark::make(std::vector<Point> points, std::optional<Rect> bounds, std::optional<std::int64_t> frameIndex,
                std::optional<std::string> note, std::optional<std::int64_t> clipMs) {
  Mark mark;
  // Bounds are taken before `points` is moved into the mark, because a moved-from vector may be
  // empty and would bound to the zero rectangle.
  mark.bounds = bounds ? *bounds : Rect::bounding(points);
  mark.points = std::move(points);
  mark.frameIndex = frameIndex;
  mark.note = std::move(note);
  mark.clipMs = clipMs;
  return mark;
}

}  // namespace Kestrel
