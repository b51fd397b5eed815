// The unified diff of one planned file change, as the host shows it and as a
// blocked plan's note carries it: a 100,000-line file with 20 scattered
// lines changed (the common head and tail cut off, a search over the
// middle), and a 20,000-line file rewritten on both sides (no line in
// common: the search stops at its memory cap and the middle is given as all
// removals then all additions). Texts are built once; each iteration diffs
// them with 3 lines of context. "peakRSS_MB" is the process's peak resident
// size after the runs, so run one benchmark alone to read it for that case.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <string>

#include "KestrelCore/Install/LineDiff.hpp"

namespace Kestrel::LineDiffBenchmark {
namespace {

std::string sourceLine(int i, const char* tag) {
  return "    let value" + std::to_string(i) + " = compute(" + std::to_string(i * 7) + ", \"" + tag + "\")\n";
}

double peakResidentMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_LineDiffScatteredChanges(benchmark::State& state) {
  constexpr int lineCount = 100'000;
  std::string oldText;
  std::string newText;
  for (int i = 0; i < lineCount; ++i) {
    oldText += sourceLine(i, "old");
    // 20 changed lines spread over the whole file.
    newText += sourceLine(i, (i % 5'000 == 2'500) ? "new" : "old");
  }
  std::size_t size = 0;
  for (auto _ : state) {
    const std::string diff = LineDiff::unified(oldText, newText, "a/File.swift", "b/File.swift", 3);
    size = diff.size();
    benchmark::DoNotOptimize(diff.data());
  }
  state.counters["diffBytes"] = static_cast<double>(size);
  state.counters["peakRSS_MB"] = peakResidentMegabytes();
}
BENCHMARK(BM_LineDiffScatteredChanges)->Unit(benchmark::kMillisecond);

void BM_LineDiffRewrittenBothSides(benchmark::State& state) {
  constexpr int lineCount = 20'000;
  std::string oldText;
  std::string newText;
  for (int i = 0; i < lineCount; ++i) {
    oldText += sourceLine(i, "before");
    newText += sourceLine(i, "after");
  }
  for (auto _ : state) {
    const std::string diff = LineDiff::unified(oldText, newText, "a/File.swift", "b/File.swift", 3);
    benchmark::DoNotOptimize(diff.data());
  }
  state.counters["peakRSS_MB"] = peakResidentMegabytes();
}
BENCHMARK(BM_LineDiffRewrittenBothSides)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace Kestrel::LineDiffBenchmark
