// Reading the process rows straight from the kernel.
//
// ProcessTable/Snapshot1000Sleepers: one ProcessTable::snapshot of this
// machine's /proc per iteration while this program has 1,000 sleeping
// children (/bin/sleep, started once with posix_spawn and killed at the
// end); "rows" is how many rows it returned, the children and whatever
// else runs.

#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <vector>

#include "KestrelCore/Agents/ProcessTable.hpp"

extern char** environ;

namespace Kestrel::ProcessTableBenchmark {
namespace {

void Snapshot1000Sleepers(benchmark::State& state) {
  std::vector<pid_t> children;
  char sleep[] = "/bin/sleep";
  char seconds[] = "600";
  char* argv[] = {sleep, seconds, nullptr};
  for (int i = 0; i < 1000; ++i) {
    pid_t pid = -1;
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv, environ) == 0) children.push_back(pid);
  }
  std::size_t rows = 0;
  for (auto _ : state) {
    const auto snapshot = ProcessTable::snapshot();
    rows = snapshot ? snapshot->size() : 0;
    benchmark::DoNotOptimize(snapshot);
  }
  for (const pid_t pid : children) ::kill(pid, SIGKILL);
  for (const pid_t pid : children) ::waitpid(pid, nullptr, 0);
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["children"] = static_cast<double>(children.size());
}
BENCHMARK(Snapshot1000Sleepers)
    ->Name("ProcessTable/Snapshot1000Sleepers")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace Kestrel::ProcessTableBenchmark
