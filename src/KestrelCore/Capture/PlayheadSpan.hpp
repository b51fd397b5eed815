#pragma once

namespace Kestrel {

// The playhead's rectangle, given by its centre and size: a bar 2 points
// wide spanning the track's height.
struct PlayheadSpan {
  static constexpr double barWidth = 2;

  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;

  // A height that is negative or not finite draws nothing.
  static PlayheadSpan make(double trackHeight, double x);

  bool operator==(const PlayheadSpan&) const = default;
};

}  // namespace Kestrel
