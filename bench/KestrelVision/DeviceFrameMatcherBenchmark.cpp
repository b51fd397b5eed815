// The frame matcher on a phone-mirroring window: a 1500 × 3000 gray picture
// of a Mac window whose phone screen (a 390 × 844 frame, scaled up to
// 1300 × 2813 as a mirroring window shows it) fills most of it.
//
// - Match/N: DeviceFrameMatcher::match with N candidates of 390 × 844
//   pixels, one of them the frame shown; "found" is 1 when the shown one is
//   the answer. Each iteration is a whole call, from the full window picture.
// - FullSizePeak/N: the same window with N candidates at a large phone's own
//   resolution, 1290 × 2796 pixels: how far the process's peak resident
//   memory rises during one match ("peak_MB"), above the pictures
//   themselves, which are made beforehand. Free heap is handed back to the
//   system before each match.
// - FullSizeCold/10 and FullSizeWarm/10: one match with 10 such candidates,
//   cold (free heap handed back to the system first, so every page the match
//   uses is faulted in anew, as in a host that matches now and then) and
//   warm (match after match).
// - FullSizeBudget/N: the cold match of N (10, 20) given a budget of 5 ms;
//   the time until it answers, and "refused" 1 when it answered too_slow.
//   The set-up reads the clock after each 2^20 pixels, so the time past the
//   budget is at most one slice of set-up: a fraction of a millisecond of
//   work, and on fresh memory also the system's cost of mapping the 4 MB of
//   table pages that a slice of a frame's table fills.
// - FullSizeBudgetWarm/N: the same, match after match, the table's pages
//   already mapped.
// - FrameTable: the summed-area table of one 1290 × 2796 frame, made in the
//   storage of the last one, as the matcher makes it for each candidate.
// - Score: DeviceFrameMatcher::score of the shown frame at its rectangle.
// - Fitting: GrayImage::fitting of a 4000 × 3000 picture to 512 pixels.
// - RowProduct/n and ScalarRowProduct/n: one single-precision dot product of
//   two rows of n floats, through the matcher's vectorised product and
//   through a plain loop (which the compiler may not vectorise, a float sum
//   being order-dependent).

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "KestrelVision/AreaResampler.hpp"
#include "KestrelVision/DeviceFrameMatcher.hpp"
#include "KestrelVision/FrameCorrelation.hpp"
#include "PeakMemory.hpp"

namespace Kestrel::DeviceFrameMatcherBenchmark {
namespace {

// Blocks of random gray, like the flat areas and edges of an app's screen.
GrayImage blocky(int width, int height, int block, std::uint32_t seed) {
  return GrayImage(width, height, [&](int x, int y) {
    std::uint32_t h = static_cast<std::uint32_t>(x / block) * 73856093u ^
                      static_cast<std::uint32_t>(y / block) * 19349663u ^ seed * 83492791u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return static_cast<std::uint8_t>(h >> 24);
  });
}

constexpr int shownLeft = 100;
constexpr int shownTop = 90;
constexpr int shownWidth = 1300;
constexpr int shownHeight = 2813;

struct Scene {
  std::vector<DeviceFrameMatcher::Candidate> candidates;
  GrayImage window;
  UnitRect shown{static_cast<double>(shownLeft) / 1500, static_cast<double>(shownTop) / 3000,
                 static_cast<double>(shownWidth) / 1500, static_cast<double>(shownHeight) / 3000};

  // `count` candidates of frameWidth × frameHeight pixels; the first is shown.
  Scene(int frameWidth, int frameHeight, int count) {
    const int block = frameWidth / 15;
    for (int i = 0; i < count; ++i) {
      candidates.push_back({"phone " + std::to_string(i), blocky(frameWidth, frameHeight, block, 10 + i)});
    }
    const GrayImage shownFrame = candidates[0].frame.resized(shownWidth, shownHeight);
    const GrayImage background = blocky(1500, 3000, 60, 1);
    window = GrayImage(1500, 3000, [&](int x, int y) {
      const int fx = x - shownLeft;
      const int fy = y - shownTop;
      if (fx >= 0 && fx < shownWidth && fy >= 0 && fy < shownHeight) {
        return shownFrame.pixels()[static_cast<std::size_t>(fy) * shownWidth + fx];
      }
      return background.pixels()[static_cast<std::size_t>(y) * 1500 + x];
    });
  }

  // The first n candidates, the shown frame last, so that it must win over
  // the others.
  std::vector<DeviceFrameMatcher::Candidate> first(std::int64_t n) const {
    std::vector<DeviceFrameMatcher::Candidate> chosen(candidates.begin() + 1, candidates.begin() + n);
    chosen.push_back(candidates[0]);
    return chosen;
  }

  bool found(const DeviceFrameMatcher::Outcome& outcome) const {
    return outcome.match() && outcome.match()->id == candidates[0].id;
  }
};

const Scene& scene() {
  static const Scene made(390, 844, 8);
  return made;
}

const Scene& fullSizeScene() {
  static const Scene made(1290, 2796, 20);
  return made;
}

void Match(benchmark::State& state) {
  const Scene& shown = scene();
  const auto candidates = shown.first(state.range(0));
  bool found = false;
  for (auto _ : state) {
    const auto outcome = DeviceFrameMatcher::match(shown.window, candidates, 10);
    found = shown.found(outcome);
    benchmark::DoNotOptimize(outcome);
  }
  state.counters["found"] = found ? 1 : 0;
}
BENCHMARK(Match)->Arg(1)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);

void FullSizePeak(benchmark::State& state) {
  const Scene& shown = fullSizeScene();
  const auto candidates = shown.first(state.range(0));
  bool found = false;
  double peak = 0;
  for (auto _ : state) {
    peak = std::max(peak, bench::peakRiseBytes([&] {
      const auto outcome = DeviceFrameMatcher::match(shown.window, candidates, 60);
      found = shown.found(outcome);
    }));
  }
  state.counters["peak_MB"] = peak / 1e6;
  state.counters["found"] = found ? 1 : 0;
}
BENCHMARK(FullSizePeak)->Arg(4)->Arg(10)->Arg(20)->Iterations(3)->Unit(benchmark::kMillisecond);

// One match after another, each after the free heap went back to the system
// when `cold`; the time of the match alone.
template <class Judge>
void timedMatches(benchmark::State& state, bool cold, double budget, const char* counter, Judge&& judge) {
  const Scene& shown = fullSizeScene();
  const auto candidates = shown.first(state.range(0));
  bool judged = false;
  for (auto _ : state) {
    if (cold) malloc_trim(0);
    const auto start = std::chrono::steady_clock::now();
    const auto outcome = DeviceFrameMatcher::match(shown.window, candidates, budget);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    judged = judge(shown, outcome);
  }
  state.counters[counter] = judged ? 1 : 0;
}

bool answeredTooSlow(const Scene&, const DeviceFrameMatcher::Outcome& outcome) {
  return outcome.refused() && outcome.refused()->reason == DeviceFrameMatcher::Refusal::tooSlow;
}

void FullSizeCold(benchmark::State& state) {
  timedMatches(state, true, 60, "found", [](const Scene& shown, const auto& outcome) { return shown.found(outcome); });
}
BENCHMARK(FullSizeCold)->Arg(10)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

void FullSizeWarm(benchmark::State& state) {
  const Scene& shown = fullSizeScene();
  const auto candidates = shown.first(state.range(0));
  bool found = false;
  for (auto _ : state) found = shown.found(DeviceFrameMatcher::match(shown.window, candidates, 60));
  state.counters["found"] = found ? 1 : 0;
}
BENCHMARK(FullSizeWarm)->Arg(10)->Unit(benchmark::kMillisecond);

void FullSizeBudget(benchmark::State& state) { timedMatches(state, true, 0.005, "refused", answeredTooSlow); }
BENCHMARK(FullSizeBudget)->Arg(10)->Arg(20)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

void FullSizeBudgetWarm(benchmark::State& state) { timedMatches(state, false, 0.005, "refused", answeredTooSlow); }
BENCHMARK(FullSizeBudgetWarm)->Arg(20)->UseManualTime()->Unit(benchmark::kMillisecond);

void FrameTable(benchmark::State& state) {
  const GrayImage& frame = fullSizeScene().candidates[0].frame;
  AreaResampler table(frame);
  for (auto _ : state) {
    table.assign(frame);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(FrameTable)->Unit(benchmark::kMillisecond);

void Score(benchmark::State& state) {
  const Scene& shown = scene();
  double score = 0;
  for (auto _ : state) {
    score = DeviceFrameMatcher::score(shown.window, shown.candidates[0].frame, shown.shown);
    benchmark::DoNotOptimize(score);
  }
  state.counters["score"] = score;
}
BENCHMARK(Score)->Unit(benchmark::kMillisecond);

void Fitting(benchmark::State& state) {
  const GrayImage photo = blocky(4000, 3000, 7, 3);
  for (auto _ : state) {
    GrayImage fitted = photo.fitting(512);
    benchmark::DoNotOptimize(fitted);
  }
}
BENCHMARK(Fitting)->Unit(benchmark::kMillisecond);

// Rows of a window picture and a template, as the correlation reads them.
struct Rows {
  std::vector<float> a;
  std::vector<float> b;

  explicit Rows(std::size_t n) : a(n), b(n) {
    for (std::size_t i = 0; i < n; ++i) {
      a[i] = static_cast<float>((i * 37) % 256);
      b[i] = static_cast<float>((i * 91) % 256) - 127.5f;
    }
  }
};

void RowProduct(benchmark::State& state) {
  const Rows rows(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(FrameCorrelation::rowProduct(rows.a.data(), rows.b.data(), rows.a.size()));
  }
}
BENCHMARK(RowProduct)->Arg(100)->Arg(160)->Arg(250);

void ScalarRowProduct(benchmark::State& state) {
  const Rows rows(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    const float* a = rows.a.data();
    const float* b = rows.b.data();
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(b);
    float sum = 0;
    for (std::size_t i = 0; i < rows.a.size(); ++i) sum += a[i] * b[i];
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(ScalarRowProduct)->Arg(100)->Arg(160)->Arg(250);

}  // namespace
}  // namespace Kestrel::DeviceFrameMatcherBenchmark
