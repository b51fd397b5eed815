/*
 * Checks that PlayheadSpan::make keeps the given x, halves the height into the second field and
 * sets the last field to the height, and that a bad height collapses both to zero.
 */
#include "KestrelCore/Capture/PlayheadSpan.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace Kestrel::PlayheadSpanTests {
namespace {

TEST(PlayheadSpan, SpansTheTrackCentredOnX) {
  EXPECT_EQ(PlayheadSpan::make(10, 3), (PlayheadSpan{3, 5, 2, 10}));
  EXPECT_EQ(PlayheadSpan::make(0, 3), (PlayheadSpan{3, 0, 2, 0}));
  // Negative, infinite and NaN heights all give the same result as a height of 0.
  for (const double height : {-1.0, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
    EXPECT_EQ(PlayheadSpan::make(height, 7), (PlayheadSpan{7, 0, 2, 0})) << height;
  }
}

}  // namespace
}  // namespace Kestrel::PlayheadSpanTests
