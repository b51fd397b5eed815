/*
 * Finds where a device screen sits in a Mac window or in a matched area, as a Fit, and maps Mac
 * points and rectangles into device points through it. fitWindow tries the screen in both
 * orientations, strips a plausible top bar and keeps the orientation with the smaller aspect
 * error. fitMatchedScreen only turns the screen to the area's shape. Both refuse non-positive or
 * non-finite geometry before any division.
 */
#include "KestrelCore/Capture/CaptureMapping.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace Kestrel::CaptureMapping {
namespace {

// A window's extra height within these bounds is its top bar.
constexpr double minimumTopBar = 18;
constexpr double maximumTopBar = 64;

bool finiteGeometry(const Rect& rect, const Size& screen) {
  return std::isfinite(rect.x) && std::isfinite(rect.y) && std::isfinite(rect.width) && std::isfinite(rect.height) &&
         std::isfinite(screen.width) && std::isfinite(screen.height);
}

// Comparisons with a not-a-number are false, so this refuses it as well.
bool positiveSizes(const Rect& rect, const Size& screen) {
  return rect.width > 0 && rect.height > 0 && screen.width > 0 && screen.height > 0;
}

double aspectError(double width, double height, double screenWidth, double screenHeight) {
  // This is the relative mismatch of the two ratios. A 400 × 900 window against a 390 × 844 screen
  // gives |0.444 / 0.462 − 1| ≈ 0.04, inside a 0.06 tolerance.
  return std::abs((width / height) / (screenWidth / screenHeight) - 1);
}

bool withinTolerance(double error, double tolerance) { return !std::isnan(error) && error <= tolerance; }

// The height above the screen when the window's width shows all of it,
// counted as a top bar only within the bar's bounds.
double topBar(double width, double height, double screenWidth, double screenHeight) {
  // For that window and screen, 900 − 400 × 844 / 390 ≈ 34.4, which counts as a bar. Turned to
  // landscape, 900 − 400 × 390 / 844 ≈ 715 is out of bounds, so the result is 0.
  const double bar = height - width * screenHeight / screenWidth;
  return bar >= minimumTopBar && bar <= maximumTopBar ? bar : 0;
}

}  // namespace

Point Fit::appPoint(Point point) const {
  return Point{screen.width * (point.x - content.x) / content.width,
               screen.height * (point.y - content.y) / content.height};
}

std::optional<Rect> Fit::appRect(Rect rect) const {
  const Point first = appPoint(Point{rect.minX(), rect.minY()});
  const Point second = appPoint(Point{rect.maxX(), rect.maxY()});
  const Rect mapped{std::min(first.x, second.x), std::min(first.y, second.y), std::abs(second.x - first.x),
                    std::abs(second.y - first.y)};
  if (mapped.width != 0 && mapped.height != 0) {
    const Rect onScreen = mapped.intersection(Rect{0, 0, screen.width, screen.height});
    // A negative size from the intersection counts as no area.
    const double area =
        onScreen.width >= 0 && onScreen.height >= 0 ? onScreen.width * onScreen.height : 0;
    // For a 100 × 100 rectangle with 60 × 100 on screen, 6000 ≥ 5000, so it is clipped and kept;
    // with 40 × 100 on screen it is dropped.
    if (area >= mapped.width * mapped.height / 2) return onScreen;
    return std::nullopt;
  }
  const double midX = mapped.x + mapped.width / 2;
  const double midY = mapped.y + mapped.height / 2;
  if (0 <= midX && midX <= screen.width && 0 <= midY && midY <= screen.height) {
    return Rect{midX - 1, midY - 1, 2, 2};
  }
  return std::nullopt;
}

std::optional<Fit> fitWindow(Rect window, Size screen, double tolerance) {
  if (!positiveSizes(window, screen) || !finiteGeometry(window, screen)) return std::nullopt;
  const double w = window.width;
  const double h = window.height;
  const double sw = screen.width;
  const double sh = screen.height;

  const double portraitInset = topBar(w, h, sw, sh);
  // When the bar is kept, the remaining height has exactly the screen's ratio, so this error is
  // near 0; with no bar it is the raw window's error.
  const double portraitError = aspectError(w, h - portraitInset, sw, sh);
  const double landscapeInset = topBar(w, h, sh, sw);
  const double landscapeError = aspectError(w, h - landscapeInset, sh, sw);

  const bool portrait = portraitError <= landscapeError;
  const double inset = portrait ? portraitInset : landscapeInset;
  if (!withinTolerance(portrait ? portraitError : landscapeError, tolerance)) return std::nullopt;
  return Fit{Rect{window.x, window.y + inset, w, h - inset}, portrait ? Size{sw, sh} : Size{sh, sw}};
}

std::optional<Fit> fitMatchedScreen(Rect matched, Size screen, double tolerance) {
  if (!positiveSizes(matched, screen) || !finiteGeometry(matched, screen)) return std::nullopt;
  // A square area counts as portrait. The screen is swapped only when its orientation differs from
  // the area's.
  if ((screen.height < screen.width) != (matched.height < matched.width)) std::swap(screen.width, screen.height);
  if (!withinTolerance(aspectError(matched.width, matched.height, screen.width, screen.height), tolerance)) {
    return std::nullopt;
  }
  return Fit{matched, screen};
}

}  // namespace Kestrel::CaptureMapping
