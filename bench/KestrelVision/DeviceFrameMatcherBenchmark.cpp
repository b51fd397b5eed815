// The frame matcher on a phone-mirroring window: a 1500 × 3000 gray picture
// of a Mac window whose phone screen (a 390 × 844 frame, scaled up to
// 1300 × 2813 as a mirroring window shows it) fills most of it.
//
// - Match/N: DeviceFrameMatcher::match with N candidates of 390 × 844
//   pixels, one of them the frame shown; "found" is 1 when the shown one is
//   the answer. Each iteration is a whole call, from the full window picture.
// - Score: DeviceFrameMatcher::score of the shown frame at its rectangle.
// - Fitting: GrayImage::fitting of a 4000 × 3000 picture to 512 pixels.
// - RowProduct/n and ScalarRowProduct/n: one single-precision dot product of
//   two rows of n floats, through the matcher's vectorised product and
//   through a plain loop (which the compiler may not vectorise, a float sum
//   being order-dependent).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "KestrelVision/DeviceFrameMatcher.hpp"
#include "KestrelVision/FrameCorrelation.hpp"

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

  Scene() {
    for (int i = 0; i < 8; ++i) candidates.push_back({"phone " + std::to_string(i), blocky(390, 844, 26, 10 + i)});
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
};

const Scene& scene() {
  static const Scene made;
  return made;
}

void Match(benchmark::State& state) {
  const Scene& shown = scene();
  // The shown frame last, so that it must win over the others.
  std::vector<DeviceFrameMatcher::Candidate> candidates(shown.candidates.begin() + 1,
                                                        shown.candidates.begin() + state.range(0));
  candidates.push_back(shown.candidates[0]);
  bool found = false;
  for (auto _ : state) {
    const auto outcome = DeviceFrameMatcher::match(shown.window, candidates, 10);
    found = outcome.match() && outcome.match()->id == shown.candidates[0].id;
    benchmark::DoNotOptimize(outcome);
  }
  state.counters["found"] = found ? 1 : 0;
}
BENCHMARK(Match)->Arg(1)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);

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
