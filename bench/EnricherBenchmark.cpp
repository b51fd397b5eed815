// Reading atos output: 2,000 symbolicated frames, half of them with a source
// file and line, the rest bare addresses and system frames.

#include <benchmark/benchmark.h>

#include <string>

#include "KestrelCore/Enricher/Enricher.hpp"

namespace Kestrel::EnricherBenchmark {
namespace {

void BM_ParseAtos2000(benchmark::State& state) {
  std::string output;
  for (int i = 0; i < 2000; ++i) {
    if (i % 2 == 0) {
      output += "closure #1 in CheckoutView.body.getter (in Shop) (CheckoutView.swift:" + std::to_string(i) + ")\n";
    } else {
      output += "0x00000001000" + std::to_string(10000 + i) + " (in libsystem_kernel.dylib) + 8\n";
    }
  }
  for (auto _ : state) benchmark::DoNotOptimize(Enricher::parseAtos(output));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * output.size()));
}

BENCHMARK(BM_ParseAtos2000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace Kestrel::EnricherBenchmark
