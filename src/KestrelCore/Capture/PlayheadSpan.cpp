/*
 * Builds the playhead rectangle centred vertically on the track. A height that is negative or not
 * finite becomes 0.
 */
#include "KestrelCore/Capture/PlayheadSpan.hpp"

#include <cmath>

namespace Kestrel {

PlayheadSpan PlayheadSpan::make(double trackHeight, double x) {
  const double height = std::isfinite(trackHeight) && trackHeight >= 0 ? trackHeight : 0;
  return {x, height / 2, barWidth, height};
}

}  // namespace Kestrel
