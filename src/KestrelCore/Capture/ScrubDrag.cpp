/*
 * Moves the playhead for one mouse event of a drag and clamps the result to the track.
 */
#include "KestrelCore/Capture/ScrubDrag.hpp"

namespace Kestrel {

double ScrubDrag::move(double mouseX, bool fine, double width) {
  const double previousMouseX = lastMouseX;
  lastMouseX = mouseX;
  // In fine mode the mouse change is scaled. For example, position 100 with the mouse going from
  // 50 to 80 gives 103. The last mouse position is always stored unclamped.
  double candidate = fine ? position + fineScale * (mouseX - previousMouseX) : mouseX;
  if (candidate < 0) {
    candidate = 0;
  } else if (candidate > width) {
    candidate = width;
  }
  position = candidate;
  return position;
}

}  // namespace Kestrel
