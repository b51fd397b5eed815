#include "KestrelVision/DeviceFrameMatcher.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "KestrelVision/AreaResampler.hpp"
#include "KestrelVision/FrameCorrelation.hpp"
#include "KestrelVision/FrameTemplate.hpp"
#include "KestrelVision/IntegralImage.hpp"
#include "KestrelVision/PixelWork.hpp"
#include "KestrelVision/RoundedPixels.hpp"

namespace Kestrel::DeviceFrameMatcher {
namespace {

constexpr std::array<std::string_view, 4> refusalTexts = {"none", "weak", "ambiguous", "too_slow"};

constexpr int smallestWindow = 24;
constexpr int smallestFrame = 16;
constexpr float leastFrameDeviation = 5;
constexpr int smallestTemplate = 8;
constexpr int coarseLongSide = 96;
constexpr std::size_t refinedCandidates = 4;
// The fifth candidate in coarse order still competes, through its coarse
// score.
constexpr std::size_t competingCoarse = 4;

// One found placement, in the pixels of the picture it was found on.
struct Hit {
  double score = 0;
  double x = 0;
  double y = 0;
  double width = 0;  // the template's
  int pictureWidth = 0;
  int pictureHeight = 0;
  double aspect = 1;  // the candidate frame's width / height
};

// One refinement pass: the picture it searches, the scales it tries and how
// far from the previous place.
struct RefinePass {
  int longSide;
  double firstScale;
  double scaleStep;
  double scaleBound;
  int radius;
};
constexpr std::array<RefinePass, 2> refinePasses = {{
    {256, 0.90, 0.02, 1.101, 3},
    {512, 0.975, 0.005, 1.0251, 4},
}};

// The time budget. Steady-clock durations are 64-bit nanoseconds: a budget
// over 10^9 s (or not a number) sets no deadline, and one below -10^9 s is
// taken as -10^9 s, so the deadline never overflows.
class Deadline {
 public:
  Deadline(const Clock& clock, double budget) : clock_(clock) {
    using Nanoseconds = std::chrono::steady_clock::duration;
    constexpr double longest = 1e9;
    const auto start = clock_();
    if (!(budget <= longest)) return;
    const auto span = std::chrono::duration_cast<Nanoseconds>(std::chrono::duration<double>(std::max(budget, -longest)));
    Nanoseconds::rep at;
    if (__builtin_add_overflow(start.time_since_epoch().count(), span.count(), &at)) {
      at = span.count() < 0 ? Nanoseconds::min().count() : Nanoseconds::max().count();
    }
    at_ = std::chrono::steady_clock::time_point(Nanoseconds(at));
    bounded_ = true;
  }

  bool passed() const { return bounded_ && clock_() > at_; }

 private:
  const Clock& clock_;
  // A flag beside the time rather than an optional time, which GCC takes
  // for uninitialised once the checks are inlined.
  bool bounded_ = false;
  std::chrono::steady_clock::time_point at_;
};

// False too when the work was stopped before the frame was judged.
bool isUsableFrame(const GrayImage& frame, PixelWork& work) {
  if (frame.width() < smallestFrame || frame.height() < smallestFrame) return false;
  const auto pixels = frame.pixels();
  const auto width = static_cast<std::size_t>(frame.width());
  // Integer sums: exactly the sums in double precision, in any order.
  std::uint64_t total = 0;
  std::uint64_t squares = 0;
  for (std::size_t rowStart = 0; rowStart < pixels.size(); rowStart += width) {
    for (const std::uint8_t pixel : pixels.subspan(rowStart, width)) {
      total += pixel;
      squares += static_cast<std::uint32_t>(pixel) * pixel;
    }
    if (!work.done(width)) return false;
  }
  const double count = static_cast<double>(pixels.size());
  const double mean = static_cast<double>(total) / count;
  const double variance = static_cast<double>(squares) / count - mean * mean;
  return static_cast<float>(std::sqrt(std::max(0.0, variance))) >= leastFrameDeviation;
}

// A picture of the window and its tables.
struct SearchPicture {
  GrayImage image;
  IntegralImage table;
};

// The window fitted to a longer side, and tabled; none when the work was
// stopped first.
std::optional<SearchPicture> searchPicture(const GrayImage& window, int longSide, PixelWork& work) {
  auto fitted = window.fitting(longSide, work);
  if (!fitted) return std::nullopt;
  IntegralImage table(*fitted, work);
  if (work.stopped()) return std::nullopt;
  return SearchPicture{std::move(*fitted), std::move(table)};
}

// A candidate and where it was found.
struct Searched {
  const Candidate* candidate;
  Hit hit;
};

std::optional<FrameTemplate> templateOf(const AreaResampler& frame, int width, int height) {
  return FrameTemplate::make(frame.resized(width, height));
}

std::optional<Hit> coarseSearch(const IntegralImage& coarse, const AreaResampler& frame, double aspect,
                                const Deadline& deadline) {
  const int W = coarse.width;
  const int H = coarse.height;
  const double largest = std::min(H * aspect, static_cast<double>(W));
  const double smallest = 0.16 * W <= 14 ? 14 : 0.16 * W;
  if (largest < smallest) return std::nullopt;
  std::optional<Hit> best;
  for (double width = largest; width >= smallest; width *= 0.95) {
    if (deadline.passed()) return best;
    const int templateWidth = std::max(smallestTemplate, roundedPixels(width));
    const int templateHeight = std::max(smallestTemplate, roundedPixels(width / aspect));
    if (templateWidth > W || templateHeight > H) continue;
    const auto made = templateOf(frame, templateWidth, templateHeight);
    if (!made) continue;
    const auto found = FrameCorrelation::scan(coarse, *made, 0, W - templateWidth, 0, H - templateHeight);
    // On equal scores the larger width, tried first, stays.
    if (found && (!best || found->score > best->score)) {
      best = Hit{found->score, static_cast<double>(found->x), static_cast<double>(found->y),
                 static_cast<double>(templateWidth), W, H, aspect};
    }
  }
  return best;
}

// The first..last range around a guess, cut to the last valid position; the
// start alone when the cut leaves nothing.
std::pair<int, int> searchRange(int guess, int radius, int lastValid) {
  // In 64 bits: a guess from the host's rectangle may lie anywhere.
  const auto wide = static_cast<std::int64_t>(guess);
  const auto first = static_cast<int>(std::min<std::int64_t>(std::max<std::int64_t>(0, wide - radius), lastValid));
  const auto last = static_cast<int>(std::min<std::int64_t>(wide + radius, lastValid));
  return {first, std::max(first, last)};
}

// Each pass starts from the previous hit, and its best replaces it even when
// lower: the finer picture is the better judge.
Hit refine(const AreaResampler& frame, Hit hit, const SearchPicture& picture, const RefinePass& pass) {
  const int d = picture.image.width();
  const int e = picture.image.height();
  const double aspect = hit.aspect;
  const double expectedWidth = hit.width / hit.pictureWidth * d;
  const double expectedHeight = hit.width / aspect / hit.pictureHeight * e;
  const int centreX = roundedPixels(hit.x / hit.pictureWidth * d);
  const int centreY = roundedPixels(hit.y / hit.pictureHeight * e);

  std::optional<FrameCorrelation::Position> best;
  int bestWidth = 0;
  for (int i = 0;; ++i) {
    const double scale = std::fma(static_cast<double>(i), pass.scaleStep, pass.firstScale);
    if (!(scale <= pass.scaleBound)) break;
    const int t = roundedPixels(scale * expectedWidth);
    const int u = roundedPixels(t / aspect);
    if (t < smallestTemplate || u < smallestTemplate || t > d || u > e) continue;
    const auto made = templateOf(frame, t, u);
    if (!made) continue;
    // Centred on the expected size, whichever way the scale moves it.
    const int x0 = centreX - static_cast<int>(std::trunc((t - expectedWidth) * 0.5));
    const int y0 = centreY - static_cast<int>(std::trunc((u - expectedHeight) * 0.5));
    const auto [firstX, lastX] = searchRange(x0, pass.radius, d - t);
    const auto [firstY, lastY] = searchRange(y0, pass.radius, e - u);
    const auto found = FrameCorrelation::scan(picture.table, *made, firstX, lastX, firstY, lastY);
    // On equal scores the smaller scale, tried first, stays.
    if (found && (!best || found->score > best->score)) {
      best = found;
      bestWidth = t;
    }
  }
  if (!best) return hit;
  return Hit{best->score, static_cast<double>(best->x), static_cast<double>(best->y),
             static_cast<double>(bestWidth), d, e, aspect};
}

Outcome refusal(Refusal reason, double best = 0, double runnerUp = 0) { return Refused{reason, best, runnerUp}; }

bool byScoreDescending(const Searched& a, const Searched& b) { return a.hit.score > b.hit.score; }

}  // namespace

std::string_view rawValue(Refusal refusal) { return refusalTexts[static_cast<std::size_t>(refusal)]; }

std::optional<Refusal> refusalFromRaw(std::string_view text) {
  for (std::size_t i = 0; i < refusalTexts.size(); ++i) {
    if (refusalTexts[i] == text) return static_cast<Refusal>(i);
  }
  return std::nullopt;
}

std::optional<Match> Outcome::match() const {
  if (const auto* found = std::get_if<Match>(&value_)) return *found;
  return std::nullopt;
}

std::optional<Refused> Outcome::refused() const {
  if (const auto* refused = std::get_if<Refused>(&value_)) return *refused;
  return std::nullopt;
}

std::chrono::steady_clock::time_point steadyNow() { return std::chrono::steady_clock::now(); }

Outcome match(const GrayImage& window, std::span<const Candidate> among, double budget, const Clock& clock) {
  Deadline deadline(clock, budget);
  if (window.width() < smallestWindow || window.height() < smallestWindow) return refusal(Refusal::nothingToCompare);

  PixelWork work([&deadline] { return deadline.passed(); });
  const auto coarse = searchPicture(window, coarseLongSide, work);
  if (!coarse) return refusal(Refusal::tooSlow);
  // One frame's summed-area table at a time, whatever the number of
  // candidates: each frame is searched right after its table is made, and
  // the refined ones have theirs made again, a few milliseconds each where
  // keeping them all would hold 14 MB per large phone screen.
  AreaResampler frame;
  const Candidate* frameOf = nullptr;
  std::vector<Searched> kept;
  for (const Candidate& candidate : among) {
    const bool usable = isUsableFrame(candidate.frame, work);
    if (work.stopped()) return refusal(Refusal::tooSlow);
    if (!usable) continue;
    if (!frame.assign(candidate.frame, work)) return refusal(Refusal::tooSlow);
    frameOf = &candidate;
    const double aspect = static_cast<double>(candidate.frame.width()) / candidate.frame.height();
    if (const auto hit = coarseSearch(coarse->table, frame, aspect, deadline)) kept.push_back({&candidate, *hit});
    if (deadline.passed()) return refusal(Refusal::tooSlow);
  }
  if (kept.empty()) return refusal(Refusal::nothingToCompare);
  std::stable_sort(kept.begin(), kept.end(), byScoreDescending);

  // The finer pictures are made once, when the first candidate needs them,
  // and serve every refined candidate.
  std::array<std::optional<SearchPicture>, refinePasses.size()> pictures;
  std::vector<Searched> refined;
  for (std::size_t i = 0; i < std::min(refinedCandidates, kept.size()); ++i) {
    const Candidate* candidate = kept[i].candidate;
    if (frameOf != candidate) {
      if (!frame.assign(candidate->frame, work)) return refusal(Refusal::tooSlow);
      frameOf = candidate;
    }
    Hit hit = kept[i].hit;
    for (std::size_t p = 0; p < refinePasses.size(); ++p) {
      if (!pictures[p]) {
        pictures[p] = searchPicture(window, refinePasses[p].longSide, work);
        if (!pictures[p]) return refusal(Refusal::tooSlow);
      }
      hit = refine(frame, hit, *pictures[p], refinePasses[p]);
    }
    refined.push_back({candidate, hit});
    if (deadline.passed()) return refusal(Refusal::tooSlow);
  }
  std::stable_sort(refined.begin(), refined.end(), byScoreDescending);

  const Searched& best = refined.front();
  const double secondRefined = refined.size() > 1 ? refined[1].hit.score : 0;
  const double fifthCoarse = kept.size() > competingCoarse ? kept[competingCoarse].hit.score : 0;
  const double runnerUp = std::max(secondRefined, fifthCoarse);
  if (best.hit.score < acceptScore) return refusal(Refusal::weak, best.hit.score, runnerUp);
  if (best.hit.score - runnerUp < margin) return refusal(Refusal::ambiguous, best.hit.score, runnerUp);
  const Hit& hit = best.hit;
  const UnitRect rect{hit.x / hit.pictureWidth, hit.y / hit.pictureHeight, hit.width / hit.pictureWidth,
                      hit.width / hit.aspect / hit.pictureHeight};
  return Match{best.candidate->id, rect, hit.score, runnerUp};
}

double score(const GrayImage& window, const GrayImage& frame, const UnitRect& at) {
  PixelWork unmetered;
  if (window.width() < smallestWindow || window.height() < smallestWindow || !isUsableFrame(frame, unmetered)) {
    return 0;
  }
  // A place that is not a number is nowhere to measure.
  if (!std::isfinite(at.x) || !std::isfinite(at.y) || !std::isfinite(at.width) || !std::isfinite(at.height)) return 0;
  constexpr int scoreLongSide = 512;
  const SearchPicture picture = *searchPicture(window, scoreLongSide, unmetered);
  const int W = picture.image.width();
  const int H = picture.image.height();
  const int width = roundedPixels(at.width * W);
  const int height = roundedPixels(at.height * H);
  if (width < smallestTemplate || height < smallestTemplate || width > W || height > H) return 0;
  const auto resizedFrame = FrameTemplate::make(frame.resized(width, height));
  if (!resizedFrame) return 0;
  const auto [firstX, lastX] = searchRange(roundedPixels(at.x * W), 1, W - width);
  const auto [firstY, lastY] = searchRange(roundedPixels(at.y * H), 1, H - height);
  const auto found = FrameCorrelation::scan(picture.table, *resizedFrame, firstX, lastX, firstY, lastY);
  return found ? found->score : 0;
}

}  // namespace Kestrel::DeviceFrameMatcher
