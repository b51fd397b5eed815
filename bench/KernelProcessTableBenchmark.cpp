// Reading the process table with every process's arguments.
//
// KernelProcessTable/Live: one snapshot of this machine's /proc per
// iteration; "processes" is how many live processes it returned.
//
// KernelProcessTable/Tree1000: one snapshot of a tree laid out like /proc
// with 1,000 processes (each a stat line and a cmdline of five arguments),
// written once to the temporary folder, so the figure does not depend on
// what else runs on the machine; "processes" is 1,000.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "KestrelCore/Agents/KernelProcessTable.hpp"

namespace Kestrel::KernelProcessTableBenchmark {
namespace {

void Live(benchmark::State& state) {
  std::size_t processes = 0;
  for (auto _ : state) {
    const auto snapshot = KernelProcessTable::snapshot();
    processes = snapshot ? snapshot->size() : 0;
    benchmark::DoNotOptimize(snapshot);
  }
  state.counters["processes"] = static_cast<double>(processes);
}
BENCHMARK(Live)->Name("KernelProcessTable/Live")->Unit(benchmark::kMillisecond)->UseRealTime();

void Tree1000(benchmark::State& state) {
  const std::filesystem::path root =
      std::filesystem::temp_directory_path() / ("kestrel-proc-bench-" + std::to_string(::getpid()));
  std::filesystem::remove_all(root);
  for (int pid = 1; pid <= 1000; ++pid) {
    const std::filesystem::path folder = root / std::to_string(pid);
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "stat") << pid << " (node) S 1 " << pid << " " << pid
                                   << " 34817 -1 4194560 1 0 0 0 12 3 0 0 20 0 1 0 100 1000000 200 ...\n";
    std::string cmdline = "/usr/local/bin/node";
    cmdline += '\0';
    cmdline += "/Users/a/app/node_modules/.bin/react-native";
    cmdline += '\0';
    cmdline += "start";
    cmdline += '\0';
    cmdline += "--port";
    cmdline += '\0';
    cmdline += std::to_string(8000 + pid);
    cmdline += '\0';
    std::ofstream(folder / "cmdline", std::ios::binary) << cmdline;
  }
  std::size_t processes = 0;
  for (auto _ : state) {
    const auto snapshot = KernelProcessTable::snapshot(root);
    processes = snapshot ? snapshot->size() : 0;
    benchmark::DoNotOptimize(snapshot);
  }
  state.counters["processes"] = static_cast<double>(processes);
  std::filesystem::remove_all(root);
}
BENCHMARK(Tree1000)->Name("KernelProcessTable/Tree1000")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace Kestrel::KernelProcessTableBenchmark
