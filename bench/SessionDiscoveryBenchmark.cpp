// Conversation discovery and the transcript readers, on inputs the size the
// host meets at its worst:
// - sessions: a process table of 10,000 rows holding 50 agent processes,
//   each under a shell under a terminal or editor, with chains of nested
//   agent processes and helpers; one call per iteration.
// - Claude signals: a transcript of 25 or 100 MB of user, assistant and
//   tool entries (text, tool inputs, long tool results), 50 recent entries;
//   bytes per second over the text, and "extraPeakMB", how far the
//   process's peak resident size rose during the runs above the text itself
//   (flat in the file's size when nothing holds the whole transcript).
// - Codex info: a 50 MB rollout whose last 50 lines are long tool outputs,
//   so the file-name pass over them is the cost.
// - file names over 1 MB of "a-a-a-...", a run of name characters no full
//   stop ends, and over 1 MB of ordinary prose with names.
// - timestamps: the quick form (ending in Z) and the general RFC 3339 path.
// Texts are built once, before timing.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <string>

#include "KestrelCore/SessionDiscovery/ClaudeTranscript.hpp"
#include "KestrelCore/SessionDiscovery/CodexTranscript.hpp"
#include "KestrelCore/SessionDiscovery/SessionDiscovery.hpp"
#include "KestrelCore/SessionDiscovery/TranscriptText.hpp"

namespace Kestrel::SessionDiscoveryBenchmark {
namespace {

double peakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_SessionsFromProcessTable(benchmark::State& state) {
  std::vector<SessionResolver::ProcessEntry> ps;
  const char* hostNames[] = {"Terminal", "iTerm2", "Code Helper (Plugin)", "ghostty", "stable"};
  std::int64_t pid = 100;
  ps.push_back({1, 0, "launchd"});
  for (int agent = 0; agent < 50; ++agent) {
    const std::int64_t host = pid++, shell = pid++, outer = pid++;
    ps.push_back({host, 1, hostNames[agent % 5]});
    ps.push_back({shell, host, "zsh"});
    ps.push_back({outer, shell, agent % 2 ? "claude" : "codex"});
    ps.push_back({pid++, outer, agent % 2 ? "claude" : "codex"});  // nested: no session of its own
    ps.push_back({pid++, outer, "node"});
  }
  // Deep chains of other processes, so host searches fail late.
  while (ps.size() < 10'000) {
    const std::int64_t parent = ps.size() % 13 == 0 ? 1 : pid - 1;
    ps.push_back({pid, parent, "helper" + std::to_string(pid % 97)});
    ++pid;
  }
  std::map<std::int64_t, std::string> cwds;
  for (const auto& row : ps) {
    if (row.name == "claude" || row.name == "codex") cwds[row.pid] = "/Users/ann/app" + std::to_string(row.pid);
  }
  std::size_t found = 0;
  for (auto _ : state) {
    const auto sessions = SessionDiscovery::sessions(ps, cwds);
    found = sessions.size();
    benchmark::DoNotOptimize(sessions.data());
  }
  state.counters["sessions"] = static_cast<double>(found);
}
BENCHMARK(BM_SessionsFromProcessTable)->Unit(benchmark::kMillisecond);

std::string claudeTranscript(std::size_t bytes) {
  std::string text;
  text.reserve(bytes + 4096);
  const std::string result(2000, 'r');
  for (int i = 0; text.size() < bytes; ++i) {
    const std::string stamp = "2025-03-01T10:" + std::to_string(10 + i / 60 % 50) + ":" + std::to_string(10 + i % 50) + ".123Z";
    switch (i % 3) {
      case 0:
        text += R"({"type":"user","gitBranch":"main","timestamp":")" + stamp +
                R"(","message":{"role":"user","content":"Please fix the crash in LoginView.swift when the token expires, entry )" +
                std::to_string(i) + "\"}}\n";
        break;
      case 1:
        text += R"({"type":"assistant","timestamp":")" + stamp +
                R"(","message":{"stop_reason":"tool_use","content":[{"type":"text","text":"Reading Session.ts and Auth.swift"},{"type":"tool_use","name":"Edit","input":{"file_path":"/Users/ann/app/Sources/Auth)" +
                std::to_string(i % 40) + R"(.swift","old_string":"let a = 1","new_string":"let a = 2"}}]}})" + "\n";
        break;
      default:
        text += R"({"type":"user","timestamp":")" + stamp +
                R"(","message":{"content":[{"type":"tool_result","tool_use_id":"t","content":")" + result + "\"}]}}\n";
    }
  }
  return text;
}

void BM_ClaudeSignals(benchmark::State& state) {
  const std::string text = claudeTranscript(static_cast<std::size_t>(state.range(0)) << 20);
  const double before = peakMegabytes();
  for (auto _ : state) {
    const SessionSignals signals = ClaudeTranscript::signals(text, std::nullopt, 50);
    benchmark::DoNotOptimize(signals.recentFiles.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
  state.counters["extraPeakMB"] = peakMegabytes() - before;
}
BENCHMARK(BM_ClaudeSignals)->Arg(25)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_CodexInfo(benchmark::State& state) {
  std::string text =
      R"({"type":"session_meta","payload":{"id":"0199a213-81c0-7800-8aa1-bbab2a035a53","cwd":"/Users/ann/app","source":"cli","timestamp":"2025-09-01T08:00:00.000Z","git":{"branch":"main"}}})"
      "\n"
      R"({"type":"response_item","payload":{"type":"message","role":"user","content":[{"type":"input_text","text":"## My request: make the cart work"}]}})"
      "\n";
  const std::size_t bytes = std::size_t{50} << 20;
  std::string output;
  for (int i = 0; output.size() < 400'000; ++i) output += "Compiling Module" + std::to_string(i) + ".swift\\n";
  while (text.size() < bytes - 51 * output.size()) {
    text += R"({"type":"event_msg","payload":{"type":"agent_message","message":"Looking into the cart screen now, step )" +
            std::to_string(text.size()) + "\"}}\n";
  }
  for (int i = 0; i < 50; ++i) {
    text += R"({"type":"response_item","payload":{"type":"function_call_output","call_id":"c","output":")" + output + "\"}}\n";
  }
  for (auto _ : state) {
    const auto info = CodexTranscript::info(text, std::nullopt);
    benchmark::DoNotOptimize(info.signals.recentFiles.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_CodexInfo)->Unit(benchmark::kMillisecond);

void BM_FileNamesDashRun(benchmark::State& state) {
  std::string text;
  while (text.size() < (std::size_t{1} << 20)) text += "a-";
  for (auto _ : state) benchmark::DoNotOptimize(ClaudeTranscript::fileNames(text).size());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_FileNamesDashRun)->Unit(benchmark::kMillisecond);

void BM_FileNamesProse(benchmark::State& state) {
  std::string text;
  for (int i = 0; text.size() < (std::size_t{1} << 20); ++i) {
    text += "Edited Sources/App/Model" + std::to_string(i) + ".swift and the view, see README.md and bar_baz.tsx. ";
  }
  for (auto _ : state) benchmark::DoNotOptimize(ClaudeTranscript::fileNames(text).size());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_FileNamesProse)->Unit(benchmark::kMillisecond);

void BM_TimestampQuick(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(SessionDiscovery::parseTimestamp("2025-03-01T12:30:05.250Z"));
}
BENCHMARK(BM_TimestampQuick);

void BM_TimestampGeneral(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(SessionDiscovery::parseTimestamp("2025-03-01T14:30:05.25+02:00"));
}
BENCHMARK(BM_TimestampGeneral);

}  // namespace
}  // namespace Kestrel::SessionDiscoveryBenchmark
