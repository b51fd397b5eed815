#pragma once
// Where a device's screen lies inside a Mac window, and circles drawn in Mac
// points turned into device points. Window frames and circles share one
// point space whose y axis grows downward, as device points do.

#include <optional>

#include "KestrelProtocol/Model/Point.hpp"
#include "KestrelProtocol/Model/Rect.hpp"
#include "KestrelProtocol/Model/Size.hpp"

namespace Kestrel::CaptureMapping {

// The relative aspect-ratio error the host accepts.
inline constexpr double aspectTolerance = 0.06;

struct Fit {
  Rect content;  // the part of the window (or matched area) showing the screen, in Mac points
  Size screen;   // the device's screen in device points, swapped for a landscape fit

  // Unclamped: a point outside the content maps outside the screen.
  Point appPoint(Point point) const;
  // The part of the mapped rectangle on the screen, when that is at least
  // half of it; a circle collapsed to a point or line becomes a 2 × 2
  // rectangle around its centre, when the centre is on the screen.
  std::optional<Rect> appRect(Rect rect) const;

  bool operator==(const Fit&) const = default;
};

// The window frame, less a top bar, in portrait or landscape, whichever
// errs less (portrait on a tie); the width is never trimmed. None when a
// size is not positive, a value is not finite, or the error is above the
// tolerance.
std::optional<Fit> fitWindow(Rect window, Size screen, double tolerance);

// The rectangle where the screen was found in the window's picture, with the
// screen turned to the rectangle's orientation. None as for fitWindow.
std::optional<Fit> fitMatchedScreen(Rect matched, Size screen, double tolerance);

}  // namespace Kestrel::CaptureMapping
