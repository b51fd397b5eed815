#include "KestrelVision/DeviceFrameMatcher.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "HeapPeak.hpp"

namespace Kestrel::DeviceFrameMatcher {
void PrintTo(const Outcome& outcome, std::ostream* out) {
  if (const auto found = outcome.match()) {
    *out << "match " << found->id << " at " << found->rect.x << "," << found->rect.y << " " << found->rect.width
         << "x" << found->rect.height << " score " << found->score << " runner-up " << found->runnerUp;
  } else {
    const Refused refused = *outcome.refused();
    *out << "refused " << rawValue(refused.reason) << " best " << refused.best << " runner-up " << refused.runnerUp;
  }
}
}  // namespace Kestrel::DeviceFrameMatcher

namespace Kestrel::DeviceFrameMatcherTests {
namespace {

using namespace DeviceFrameMatcher;
using TimePoint = std::chrono::steady_clock::time_point;

// Blocks of random gray, like the flat areas and edges of an app's screen.
GrayImage blocky(int width, int height, int block, std::uint32_t seed) {
  return GrayImage(width, height, [&](int x, int y) {
    std::uint32_t h = static_cast<std::uint32_t>(x / block) * 73856093u ^ static_cast<std::uint32_t>(y / block) * 19349663u ^
                      seed * 83492791u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return static_cast<std::uint8_t>(h >> 24);
  });
}

// A Mac window of another texture showing a frame with its top-left pixel at
// (left, top).
GrayImage windowShowing(const GrayImage& frame, int width, int height, int left, int top) {
  const GrayImage background = blocky(width, height, 20, 1);
  return GrayImage(width, height, [&](int x, int y) {
    const int fx = x - left;
    const int fy = y - top;
    if (fx >= 0 && fx < frame.width() && fy >= 0 && fy < frame.height()) {
      return frame.pixels()[static_cast<std::size_t>(fy) * frame.width() + fx];
    }
    return background.pixels()[static_cast<std::size_t>(y) * width + x];
  });
}

const GrayImage phone = blocky(180, 390, 15, 2);
const GrayImage window = windowShowing(phone, 600, 900, 200, 300);

Refused refusedWith(const Outcome& outcome) {
  EXPECT_TRUE(outcome.refused()) << testing::PrintToString(outcome);
  return outcome.refused().value_or(Refused{});
}

TEST(DeviceFrameMatcher, FindsTheShownFrameAmongOthers) {
  const std::vector<Candidate> candidates = {
      {"tablet", blocky(300, 400, 25, 3)}, {"phone", phone}, {"other phone", blocky(180, 390, 15, 4)}};
  const auto found = match(window, candidates, 60).match();
  ASSERT_TRUE(found) << testing::PrintToString(match(window, candidates, 60));
  EXPECT_EQ(found->id, "phone");
  EXPECT_GE(found->score, acceptScore);
  EXPECT_GE(found->score - found->runnerUp, margin);
  EXPECT_NEAR(found->rect.x, 200.0 / 600, 0.02);
  EXPECT_NEAR(found->rect.y, 300.0 / 900, 0.02);
  EXPECT_NEAR(found->rect.width, 180.0 / 600, 0.02);
  EXPECT_NEAR(found->rect.height, 390.0 / 900, 0.02);

  // Measured again where it was found, it still matches.
  EXPECT_GE(score(window, phone, found->rect), acceptScore);
}

TEST(DeviceFrameMatcher, RefusesAFrameListedTwiceAsAmbiguous) {
  const std::vector<Candidate> candidates = {{"first", phone}, {"second", phone}};
  const Refused refused = refusedWith(match(window, candidates, 60));
  EXPECT_EQ(refused.reason, Refusal::ambiguous);
  EXPECT_GE(refused.best, acceptScore);
  EXPECT_EQ(refused.best, refused.runnerUp);
}

TEST(DeviceFrameMatcher, RefusesAFrameThatIsNotShownAsWeak) {
  const Refused refused = refusedWith(match(window, std::vector<Candidate>{{"elsewhere", blocky(180, 390, 15, 9)}}, 60));
  EXPECT_EQ(refused.reason, Refusal::weak);
  EXPECT_LT(refused.best, acceptScore);
  EXPECT_EQ(refused.runnerUp, 0);
}

TEST(DeviceFrameMatcher, TheFifthCandidateCompetesThroughItsCoarseScoreAndNoLaterOne) {
  // The shown frame under fine noise: on the 96-pixel picture the noise
  // averages away and it scores nearly as well as the frame, on the finer
  // pictures it scores clearly lower.
  const GrayImage grain = blocky(180, 390, 2, 5);
  const GrayImage noisy(180, 390, [&](int x, int y) {
    const std::size_t at = static_cast<std::size_t>(y) * 180 + x;
    return std::clamp(phone.pixels()[at] + (grain.pixels()[at] < 128 ? 70 : -70), 0, 255);
  });
  const Refused alone = refusedWith(match(window, std::vector<Candidate>{{"noisy", noisy}}, 60));
  const auto withNoisy = [&](int copies, std::optional<GrayImage> last = std::nullopt) {
    std::vector<Candidate> candidates = {{"phone", phone}};
    for (int i = 0; i < copies; ++i) candidates.push_back({"noisy " + std::to_string(i), noisy});
    if (last) candidates.push_back({"last", *last});
    return match(window, candidates, 60);
  };
  // Four are all refined: the runner-up is the second refined score.
  const auto four = withNoisy(3).match();
  ASSERT_TRUE(four) << testing::PrintToString(withNoisy(3));
  EXPECT_EQ(four->runnerUp, alone.best);
  // The fifth is not refined, and its coarse score is higher than its
  // refined one would be.
  const Outcome five = withNoisy(4);
  const auto fifthCounted = five.match();
  ASSERT_TRUE(fifthCounted) << testing::PrintToString(five);
  EXPECT_GT(fifthCounted->runnerUp, alone.best);
  EXPECT_EQ(fifthCounted->score, four->score);
  // A sixth changes nothing.
  EXPECT_EQ(withNoisy(4, blocky(180, 390, 15, 9)), five);
}

TEST(DeviceFrameMatcher, RefusesWhenThereIsNothingToCompare) {
  const GrayImage flat(180, 390, [](int, int) { return 128; });
  const std::vector<std::pair<GrayImage, std::vector<Candidate>>> cases = {
      {window, {}},
      {window.resized(23, 900), {{"phone", phone}}},
      {window.resized(600, 23), {{"phone", phone}}},
      {window, {{"narrow", blocky(15, 390, 3, 2)}, {"low", blocky(390, 15, 3, 2)}, {"flat", flat}}},
      {window, {{"empty", GrayImage()}}},
  };
  for (const auto& [picture, candidates] : cases) {
    EXPECT_EQ(match(picture, candidates, 60), Outcome(Refused{Refusal::nothingToCompare, 0, 0}))
        << picture.width() << "x" << picture.height() << ", " << candidates.size() << " candidates";
  }
}

TEST(DeviceFrameMatcher, RefusesWhenTheBudgetIsSpent) {
  const std::vector<Candidate> candidates = {{"phone", phone}};
  const Outcome tooSlow = Refused{Refusal::tooSlow, 0, 0};
  EXPECT_EQ(match(window, candidates, -1), tooSlow);
  EXPECT_EQ(match(window, candidates, -std::numeric_limits<double>::infinity()), tooSlow);
  // No deadline at all, without overflowing a duration.
  EXPECT_TRUE(match(window, candidates, std::numeric_limits<double>::quiet_NaN()).match());
  EXPECT_TRUE(match(window, candidates, 1e300).match());
}

// A clock that moves one second forward each time it is read, so that a
// budget of b seconds is spent at read ⌊b⌋ + 1.
struct CountingClock {
  int reads = 0;
  const Clock clock = [this] { return TimePoint{std::chrono::hours(1)} + std::chrono::seconds(reads++); };
};

// A third of the size of the other tests' window: the same 64 × 96 coarse
// picture, and a quicker refinement.
const GrayImage small = windowShowing(phone.resized(60, 130), 200, 300, 67, 100);

TEST(DeviceFrameMatcher, ReadsTheClockWhereTheBudgetIsChecked) {
  CountingClock counting;
  const std::vector<Candidate> one = {{"phone", phone}};
  ASSERT_TRUE(match(small, one, 1e6, counting.clock).match());
  // The deadline; the 23 template widths of the coarse search (44.3 down to
  // 14 pixels on the 64 × 96 picture); after the coarse search; after the
  // refinement.
  EXPECT_EQ(counting.reads, 1 + 23 + 1 + 1);

  // The last read may show the deadline itself, but no later.
  counting.reads = 0;
  EXPECT_TRUE(match(small, one, 25, counting.clock).match());
  counting.reads = 0;
  EXPECT_EQ(match(small, one, 24.5, counting.clock), Outcome(Refused{Refusal::tooSlow, 0, 0}));
  // Past the deadline, the coarse search stops at its next width, and the
  // check after the candidate refuses.
  counting.reads = 0;
  EXPECT_EQ(match(small, one, 3, counting.clock), Outcome(Refused{Refusal::tooSlow, 0, 0}));
  EXPECT_EQ(counting.reads, 1 + 4 + 1);

  // Unusable candidates are never searched, so never timed.
  counting.reads = 0;
  const std::vector<Candidate> withFlat = {{"flat", GrayImage(100, 100, [](int, int) { return 9; })}, {"phone", phone}};
  EXPECT_TRUE(match(small, withFlat, 1e6, counting.clock).match());
  EXPECT_EQ(counting.reads, 26);
}

TEST(DeviceFrameMatcher, TimesTheSetUpOfLargePicturesToo) {
  CountingClock counting;
  // Screens that are off: a million flat pixels each, judged unusable after
  // a pass over them and never searched.
  const GrayImage off(1024, 1024, [](int, int) { return 0; });
  std::vector<Candidate> candidates(3, Candidate{"off", off});
  candidates.push_back({"phone", phone});
  ASSERT_TRUE(match(small, candidates, 1e6, counting.clock).match());
  // As for the phone alone, and once for each 2^20 pixels of set-up: the
  // three screens, and under a third of a slice of fitted pictures, tables
  // and the phone's frame.
  EXPECT_EQ(counting.reads, 1 + 23 + 1 + 1 + 3);

  // A budget spent during the first screen's pass ends the call there.
  counting.reads = 0;
  EXPECT_EQ(match(small, candidates, 0.5, counting.clock), Outcome(Refused{Refusal::tooSlow, 0, 0}));
  EXPECT_EQ(counting.reads, 2);
}

std::size_t pixelsOf(const GrayImage& image) { return image.pixels().size(); }

TEST(DeviceFrameMatcher, ASpentBudgetStopsTheSetUpWithinASlice) {
  // A large window, 6 slices of 2^20 pixels exactly, and a screen at a large
  // phone's resolution, 3.44 slices.
  const GrayImage large = small.resized(2048, 3072);
  const GrayImage screen = phone.resized(1290, 2796);

  // Without a deadline in reach: the reads of the search, and one after
  // each 2^20 pixels of set-up, counted across the passes.
  CountingClock counting;
  ASSERT_TRUE(match(large, std::vector<Candidate>{{"screen", screen}}, 1e6, counting.clock).match());
  // The window fitted three times (its height divides evenly into 96, 256
  // and 512 rows, so each fitting reads every row once); the screen judged
  // and tabled; the three fitted pictures tabled.
  const std::size_t setUp = 3 * pixelsOf(large) + 2 * pixelsOf(screen) + pixelsOf(large.fitting(96)) +
                            pixelsOf(large.fitting(256)) + pixelsOf(large.fitting(512));
  EXPECT_EQ(counting.reads, 1 + 23 + 1 + 1 + static_cast<int>(setUp >> 20));

  // With twenty such screens and the budget spent during slice
  // ⌊budget⌋ + 1, the call ends at the read that closes that slice, not
  // once the picture in hand is done.
  const std::vector<Candidate> screens(20, Candidate{"screen", screen});
  const std::vector<std::pair<double, const char*>> budgets = {
      {0.5, "fitting the window"},  // slices 1 to 6
      {3.5, "fitting the window"},
      {6.5, "judging the first screen"},  // slices 7 to 9
      {7.5, "judging the first screen"},
      {9.5, "tabling the first screen"},  // slices 10 to 12
      {10.5, "tabling the first screen"},
  };
  for (const auto& [budget, during] : budgets) {
    counting.reads = 0;
    EXPECT_EQ(match(large, screens, budget, counting.clock), Outcome(Refused{Refusal::tooSlow, 0, 0})) << during;
    // The deadline's read, and one per slice done.
    EXPECT_EQ(counting.reads, 1 + static_cast<int>(budget) + 1) << during;
  }
}

TEST(DeviceFrameMatcher, MemoryDoesNotGrowWithTheNumberOfCandidates) {
  const GrayImage shown = blocky(300, 650, 25, 2);
  const GrayImage picture = windowShowing(shown, 400, 800, 50, 75);
  struct Measured {
    Outcome outcome;
    std::int64_t peak;
  };
  // The shown frame first, so that its tables are long gone when it is
  // refined.
  const auto matchAmong = [&](int count) {
    std::vector<Candidate> candidates = {{"shown", shown}};
    for (int i = 1; i < count; ++i) candidates.push_back({"other " + std::to_string(i), blocky(300, 650, 25, 100 + i)});
    std::optional<Outcome> outcome;
    const std::int64_t peak = HeapPeak::during([&] { outcome = match(picture, candidates, 60); });
    return Measured{*outcome, peak};
  };
  const Measured two = matchAmong(2);
  const Measured twenty = matchAmong(20);
  ASSERT_TRUE(two.outcome.match()) << testing::PrintToString(two.outcome);
  ASSERT_TRUE(twenty.outcome.match()) << testing::PrintToString(twenty.outcome);
  EXPECT_EQ(twenty.outcome.match()->id, "shown");
  EXPECT_EQ(twenty.outcome.match()->rect, two.outcome.match()->rect);
  EXPECT_EQ(twenty.outcome.match()->score, two.outcome.match()->score);
  // Eighteen more candidates cost less than a quarter of one frame's
  // summed-area table.
  EXPECT_LT(twenty.peak, two.peak + 300 * 650) << two.peak << " " << twenty.peak;
}

TEST(DeviceFrameMatcher, ScoresAFrameAtAKnownPlace) {
  const UnitRect shown{200.0 / 600, 300.0 / 900, 180.0 / 600, 390.0 / 900};
  EXPECT_GT(score(window, phone, shown), 0.9);
  // One pixel off on the 512-pixel picture is still found.
  const UnitRect nudged{shown.x + 1.0 / 341, shown.y - 1.0 / 512, shown.width, shown.height};
  EXPECT_NEAR(score(window, phone, nudged), score(window, phone, shown), 1e-9);
  EXPECT_LT(score(window, blocky(180, 390, 15, 9), shown), 0.5);

  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<UnitRect> unmeasurable = {
      {0.1, 0.1, 7.0 / 341, 0.5},  // under 8 pixels wide at 512 pixels
      {0.1, 0.1, 0.5, 7.4 / 512},
      {0.1, 0.1, 1.2, 0.5},        // wider than the picture
      {nan, 0.1, 0.3, 0.4},
      {0.1, 0.1, nan, 0.4},
  };
  for (const UnitRect& at : unmeasurable) EXPECT_EQ(score(window, phone, at), 0) << at.x << " " << at.width;
  EXPECT_EQ(score(window.resized(600, 23), phone, shown), 0);
  EXPECT_EQ(score(window, GrayImage(180, 390, [](int, int) { return 50; }), shown), 0);
  EXPECT_EQ(score(window, phone.resized(15, 390), shown), 0);
  // A place far outside is measured at the nearest valid position.
  EXPECT_LE(std::abs(score(window, phone, {1e300, -1e300, 0.3, 0.4})), 1);
}

TEST(DeviceFrameMatcher, RefusalsTravelAsTheirRawTexts) {
  const std::vector<std::pair<std::string, Refusal>> cases = {
      {"none", Refusal::nothingToCompare}, {"weak", Refusal::weak}, {"ambiguous", Refusal::ambiguous},
      {"too_slow", Refusal::tooSlow}};
  for (const auto& [text, refusal] : cases) {
    EXPECT_EQ(rawValue(refusal), text);
    EXPECT_EQ(refusalFromRaw(text), refusal);
  }
  EXPECT_EQ(refusalFromRaw("tooSlow"), std::nullopt);
  EXPECT_EQ(refusalFromRaw("nothingToCompare"), std::nullopt);
  EXPECT_EQ(std::hash<Refusal>()(Refusal::weak), std::hash<std::string_view>()("weak"));
}

}  // namespace
}  // namespace Kestrel::DeviceFrameMatcherTests
