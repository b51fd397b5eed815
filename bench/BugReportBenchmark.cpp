// Fitting a bug report's summary into the issue link's 6000 characters: a
// 200-line summary that loses lines from its end, and one line of 100,000
// characters cut character by character. Both keep a running count of the
// encoded length, so the cost is one pass over the text.

#include <benchmark/benchmark.h>

#include <string>

#include "KestrelCore/BugReport/BugReport.hpp"

namespace Kestrel::BugReportBenchmark {
namespace {

void BM_FitManyLines(benchmark::State& state) {
  std::string summary;
  for (int i = 0; i < 200; ++i) summary += "✓ Check number " + std::to_string(i) + " is fine on this Mac today\n";
  for (auto _ : state) benchmark::DoNotOptimize(BugReport::url("1.4.2", "macOS 14.5", summary, BugReport::maxURLLength));
}
BENCHMARK(BM_FitManyLines)->Unit(benchmark::kMicrosecond);

void BM_FitOneLongLine(benchmark::State& state) {
  const std::string summary(100000, 'y');
  for (auto _ : state) benchmark::DoNotOptimize(BugReport::url("1.4.2", "macOS 14.5", summary, BugReport::maxURLLength));
}
BENCHMARK(BM_FitOneLongLine)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace Kestrel::BugReportBenchmark
