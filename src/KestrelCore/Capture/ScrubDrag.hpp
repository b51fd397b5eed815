#pragma once
// The playhead during one drag, from mouse down to mouse up. In fine mode the
// playhead moves a tenth as far as the mouse, for frame-exact positioning on
// a long clip.

namespace Kestrel {

struct ScrubDrag {
  static constexpr double fineScale = 0.1;

  double position = 0;
  double lastMouseX = 0;

  explicit ScrubDrag(double startX) : position(startX), lastMouseX(startX) {}

  // The new position, kept within 0 … width.
  double move(double mouseX, bool fine, double width);

  bool operator==(const ScrubDrag&) const = default;
};

}  // namespace Kestrel
