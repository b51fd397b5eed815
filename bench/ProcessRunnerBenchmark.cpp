// Running outside tools through ProcessRunner.
//
// ProcessRunner/TrueMedian: `true` run 100 times one after the other;
// "median_ms" is the median wall time of one run, from the call to the
// result (a run that waited for a quiet check would take over 500 ms).
//
// ProcessRunner/LargeOutput: `head` writes 50 MiB of zero bytes to standard
// output; bytes per second is the output delivered per wall second, and
// "peak_MiB" the rise of the process's peak resident memory during the run
// (the peak is reset first through /proc/self/clear_refs), and
// "capacity_MiB" what the delivered string holds room for.
//
// ProcessRunner/Concurrent: 64 threads each run `sh -c 'echo N'` 5 times, all
// at once; the time is the wall time of all 320 runs. "threads_per_run" is
// the peak rise of the process's thread count while they ran (sampled every
// millisecond from /proc/self/status), less the 64 callers and the sampler,
// divided by the 64 runs in flight (a thread the runner starts once for the
// whole process counts only in a batch that starts it); "lost" counts runs
// whose result was not their number with status 0. pinned:1 holds every
// thread of the process, and so every child, on one processor.
//
// The Bare variants measure the machine's floor for each: posix_spawn and
// waitpid alone, and the same output read into one reused buffer and
// dropped.

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "KestrelCore/Process/ProcessRunner.hpp"
#include "PeakMemory.hpp"

namespace Kestrel::ProcessRunnerBenchmark {
namespace {

using Clock = std::chrono::steady_clock;

using bench::statusKiB;

void TrueMedian(benchmark::State& state) {
  const ProcessRunner runner;
  for (auto _ : state) {
    std::vector<double> times;
    for (int i = 0; i < 100; ++i) {
      const Clock::time_point start = Clock::now();
      const CommandResult result = runner.run("true", {}, std::nullopt, std::chrono::seconds(10));
      times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
      if (result.code != 0) state.SkipWithError("true did not succeed");
    }
    std::nth_element(times.begin(), times.begin() + 50, times.end());
    state.counters["median_ms"] = times[50];
  }
}
BENCHMARK(TrueMedian)->Name("ProcessRunner/TrueMedian")->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The child's id; with `output`, its standard output goes to that pipe's
// write end.
pid_t spawn(std::vector<std::string> arguments, const int* output) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (output != nullptr) posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

void BareSpawnMedian(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<double> times;
    for (int i = 0; i < 100; ++i) {
      const Clock::time_point start = Clock::now();
      const pid_t pid = spawn({"/usr/bin/true"}, nullptr);
      int status = 0;
      ::waitpid(pid, &status, 0);
      times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::nth_element(times.begin(), times.begin() + 50, times.end());
    state.counters["median_ms"] = times[50];
  }
}
BENCHMARK(BareSpawnMedian)
    ->Name("ProcessRunner/BareSpawnMedian")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void LargeOutput(benchmark::State& state) {
  const ProcessRunner runner;
  constexpr long size = 50L << 20;
  double peak = 0;
  double capacity = 0;
  for (auto _ : state) {
    std::ofstream("/proc/self/clear_refs") << "5";
    const long before = statusKiB("VmRSS");
    const CommandResult result =
        runner.run("head", {"-c", std::to_string(size), "/dev/zero"}, std::nullopt, std::chrono::seconds(60));
    peak = std::max(peak, static_cast<double>(statusKiB("VmHWM") - before) / 1024.0);
    capacity = std::max(capacity, static_cast<double>(result.output.capacity()) / (1 << 20));
    if (result.code != 0 || result.output.size() != static_cast<std::size_t>(size))
      state.SkipWithError("head did not deliver its output");
  }
  state.SetBytesProcessed(state.iterations() * size);
  state.counters["peak_MiB"] = peak;
  state.counters["capacity_MiB"] = capacity;
}
BENCHMARK(LargeOutput)->Name("ProcessRunner/LargeOutput")->Unit(benchmark::kMillisecond)->UseRealTime();

// Every thread of this process to `set`; threads started later inherit it.
void setAffinityOfEveryThread(const cpu_set_t& set) {
  for (const std::filesystem::directory_entry& task : std::filesystem::directory_iterator("/proc/self/task")) {
    ::sched_setaffinity(std::stoi(task.path().filename().string()), sizeof set, &set);
  }
}

void Concurrent(benchmark::State& state) {
  constexpr int callers = 64;
  constexpr int runsEach = 5;
  const bool pinned = state.range(0) != 0;
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  ::sched_getaffinity(0, sizeof allowed, &allowed);
  if (pinned) {
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
      if (CPU_ISSET(cpu, &allowed)) {
        CPU_SET(cpu, &one);
        break;
      }
    }
    setAffinityOfEveryThread(one);
  }
  const ProcessRunner runner;
  long lost = 0;
  double threadsPerRun = 0;
  for (auto _ : state) {
    const long before = statusKiB("Threads");
    std::atomic<long> peak{before};
    std::atomic<bool> sampling{true};
    std::thread sampler([&] {
      while (sampling) {
        peak = std::max(peak.load(), statusKiB("Threads"));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
    std::atomic<long> wrong{0};
    std::vector<std::thread> threads;
    for (int caller = 0; caller < callers; ++caller) {
      threads.emplace_back([&, caller] {
        for (int run = 0; run < runsEach; ++run) {
          const std::string text = std::to_string(caller * runsEach + run);
          const CommandResult result = runner.run("sh", {"-c", "echo " + text}, std::nullopt, std::chrono::seconds(60));
          if (result.code != 0 || result.output != text + "\n") ++wrong;
        }
      });
    }
    for (std::thread& thread : threads) thread.join();
    sampling = false;
    sampler.join();
    lost += wrong;
    // Less the sampler itself.
    threadsPerRun = std::max(threadsPerRun, static_cast<double>(peak - before - 1 - callers) / callers);
  }
  if (pinned) setAffinityOfEveryThread(allowed);
  state.counters["threads_per_run"] = threadsPerRun;
  state.counters["lost"] = static_cast<double>(lost);
}
BENCHMARK(Concurrent)
    ->Name("ProcessRunner/Concurrent")
    ->ArgName("pinned")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BareLargeOutput(benchmark::State& state) {
  constexpr long size = 50L << 20;
  std::vector<char> buffer(std::size_t{256} << 10);
  for (auto _ : state) {
    int output[2];
    if (::pipe2(output, O_CLOEXEC) != 0) state.SkipWithError("no pipe");
    const pid_t pid = spawn({"/usr/bin/head", "-c", std::to_string(size), "/dev/zero"}, output);
    ::close(output[1]);
    long total = 0;
    for (ssize_t n; (n = ::read(output[0], buffer.data(), buffer.size())) > 0;) total += n;
    ::close(output[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (total != size) state.SkipWithError("head did not deliver its output");
  }
  state.SetBytesProcessed(state.iterations() * size);
}
BENCHMARK(BareLargeOutput)->Name("ProcessRunner/BareLargeOutput")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace Kestrel::ProcessRunnerBenchmark
