/*
 * Checks CaptureMapping. It locates a phone screen of known size inside a captured window or a
 * matched rectangle, then maps points and rectangles from capture coordinates into the app's own.
 * fitWindow tries portrait and landscape and may trim a bar off the top. fitMatchedScreen trims
 * nothing. Both accept a fit only when the aspect-ratio error is within aspectTolerance. A Fit
 * then scales linearly, and appRect keeps only rectangles that lie largely on the screen.
 */
#include "KestrelCore/Capture/CaptureMapping.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace Kestrel::CaptureMappingTests {
namespace {

using CaptureMapping::Fit;
using CaptureMapping::aspectTolerance;

// Not-a-number and infinity, to show that non-finite sizes, origins and tolerances are refused.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

// Readable text for failure messages, with "none" for a missing value.
std::string describe(const std::optional<Rect>& rect) {
  if (!rect) return "none";
  return "(" + std::to_string(rect->x) + ", " + std::to_string(rect->y) + ", " + std::to_string(rect->width) + ", " +
         std::to_string(rect->height) + ")";
}

std::string describe(const std::optional<Fit>& fit) {
  if (!fit) return "none";
  return describe(fit->content) + " screen " + std::to_string(fit->screen.width) + " x " +
         std::to_string(fit->screen.height);
}

// Trimmed bars of 18, 28 and 64 points move the content's y down by the bar height. A 10-point
// strip is kept in the content instead. A landscape window swaps the screen size in the Fit to 844
// x 390.
TEST(CaptureMappingFitWindow, FindsTheScreenWithOrWithoutATopBar) {
  struct Case {
    const char* name;
    Rect window;
    Size screen;
    std::optional<Fit> fit;
  };
  const Size phone{390, 844};
  const std::vector<Case> cases = {
      {"exact portrait", {0, 0, 390, 844}, phone, Fit{{0, 0, 390, 844}, phone}},
      {"28-point bar", {100, 100, 390, 872}, phone, Fit{{100, 128, 390, 844}, phone}},
      {"18-point bar", {0, 0, 390, 862}, phone, Fit{{0, 18, 390, 844}, phone}},
      {"64-point bar", {0, 0, 390, 908}, phone, Fit{{0, 64, 390, 844}, phone}},
      // 10 points are no bar; they stay in as an error of 10 / 854.
      {"short bar", {0, 0, 390, 854}, phone, Fit{{0, 0, 390, 854}, phone}},
      // 66 points are no bar either, and too much error.
      {"tall bar", {0, 0, 390, 910}, phone, std::nullopt},
      {"landscape", {0, 0, 844, 390}, phone, Fit{{0, 0, 844, 390}, Size{844, 390}}},
      {"landscape with bar", {5, 5, 844, 418}, phone, Fit{{5, 33, 844, 390}, Size{844, 390}}},
      {"square", {0, 0, 500, 500}, phone, std::nullopt},
      // Wider than the screen: the width is never trimmed.
      {"side margins", {0, 0, 430, 844}, phone, std::nullopt},
      // Both orientations fit without error; the tie goes to portrait.
      {"tie", {0, 0, 300, 319}, Size{300, 301}, Fit{{0, 18, 300, 301}, Size{300, 301}}},
      {"zero width", {0, 0, 0, 844}, phone, std::nullopt},
      {"negative height", {0, 0, 390, -844}, phone, std::nullopt},
      {"zero screen", {0, 0, 390, 844}, Size{0, 844}, std::nullopt},
      {"not-a-number width", {0, 0, nan, 844}, phone, std::nullopt},
      {"infinite height", {0, 0, 390, infinity}, phone, std::nullopt},
      {"infinite screen", {0, 0, 390, 844}, Size{infinity, infinity}, std::nullopt},
      {"infinite origin", {-infinity, 0, 390, 844}, phone, std::nullopt},
      {"not-a-number origin", {0, nan, 390, 844}, phone, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto fit = CaptureMapping::fitWindow(c.window, c.screen, aspectTolerance);
    EXPECT_EQ(fit, c.fit) << c.name << ": " << describe(fit);
  }
  // A not-a-number tolerance accepts nothing, even an exact fit.
  EXPECT_EQ(CaptureMapping::fitWindow({0, 0, 390, 844}, phone, nan), std::nullopt);
}

TEST(CaptureMappingFitMatchedScreen, TurnsTheScreenToTheRectangle) {
  struct Case {
    const char* name;
    Rect matched;
    Size screen;
    std::optional<Fit> fit;
  };
  // A landscape rectangle swaps the screen size. The untrimmed 390 x 872 is still accepted with an
  // error of about 0.03, so aspectTolerance lies between that and the 0.076 refused below.
  const std::vector<Case> cases = {
      {"portrait", {10, 20, 195, 422}, {390, 844}, Fit{{10, 20, 195, 422}, {390, 844}}},
      {"landscape", {10, 20, 422, 195}, {390, 844}, Fit{{10, 20, 422, 195}, {844, 390}}},
      // Swapped to 844 x 390 first: error |2 / 2.164 - 1| = 0.076.
      {"too wide", {10, 10, 200, 100}, {390, 844}, std::nullopt},
      {"no bar is taken off", {0, 0, 390, 872}, {390, 844}, Fit{{0, 0, 390, 872}, {390, 844}}},
      {"zero height", {0, 0, 100, 0}, {390, 844}, std::nullopt},
      {"not-a-number screen", {0, 0, 390, 844}, {nan, 844}, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto fit = CaptureMapping::fitMatchedScreen(c.matched, c.screen, aspectTolerance);
    EXPECT_EQ(fit, c.fit) << c.name << ": " << describe(fit);
  }
}

TEST(CaptureMappingFit, MapsPointsUnclamped) {
  // The content is 200 x 400 at (100, 100) on a 400 x 800 screen, so both axes scale by 2.
  const Fit fit{{100, 100, 200, 400}, {400, 800}};
  // ((150 - 100) x 2, (300 - 100) x 2) gives (100, 400).
  EXPECT_EQ(fit.appPoint({150, 300}), (Point{100, 400}));
  EXPECT_EQ(fit.appPoint({100, 100}), (Point{0, 0}));
  // Points outside the content map outside the screen, with no clamping.
  EXPECT_EQ(fit.appPoint({0, 600}), (Point{-200, 1000}));
}

TEST(CaptureMappingFit, KeepsRectanglesMostlyOnTheScreen) {
  const Fit fit{{100, 100, 200, 400}, {400, 800}};
  const std::vector<std::pair<Rect, std::optional<Rect>>> cases = {
      {{100, 100, 200, 400}, Rect{0, 0, 400, 800}},
      {{125, 150, 50, 100}, Rect{50, 100, 100, 200}},
      // Half of (-100, 0, 200, 200) lies on the screen: that half is kept.
      {{50, 100, 100, 100}, Rect{0, 0, 100, 200}},
      {{40, 100, 100, 100}, std::nullopt},
      // Negative sides name the same rectangle from its other corner.
      {{150, 200, -100, -100}, Rect{0, 0, 100, 200}},
      {{0, 0, 50, 50}, std::nullopt},
      // A circle collapsed to a point or a line: 2 x 2 around its centre,
      // when the centre is on the screen, edges included.
      {{150, 300, 0, 0}, Rect{99, 399, 2, 2}},
      {{150, 300, 0, 50}, Rect{99, 449, 2, 2}},
      {{100, 100, 0, 0}, Rect{-1, -1, 2, 2}},
      {{300, 500, 0, 0}, Rect{399, 799, 2, 2}},
      {{99, 300, 0, 0}, std::nullopt},
      {{150, 501, 40, 0}, std::nullopt},
      {{nan, 300, 10, 10}, std::nullopt},
  };
  for (const auto& [rect, mapped] : cases) {
    const auto result = fit.appRect(rect);
    EXPECT_EQ(result, mapped) << describe(rect) << " gave " << describe(result);
  }
}

}  // namespace
}  // namespace Kestrel::CaptureMappingTests
