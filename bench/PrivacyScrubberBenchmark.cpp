// Scrubbing report text: a 100 KB helper log scrubbed whole (limit above its
// length) and with the report limit of 200 characters, the same log with
// three private strings, a 100 KB log in mixed scripts, 10,000 short
// breadcrumb-sized messages with the breadcrumb limit of 120, and the worst
// runs of about 200,000 bytes that a scan from every place would take
// quadratic time over (many "=", unclosed quotes, possessives, words after
// a path, spaces bound to marks). Bytes are those of the input text; each
// iteration scrubs the whole input once.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "KestrelProtocol/Diagnostics/PrivacyScrubber.hpp"
#include "TestSupport/LongInput.hpp"

namespace Kestrel::PrivacyScrubberBenchmark {
namespace {

// A helper's log: connection steps, requests, paths, keys, quoted text and
// a few names, as a failure report would carry.
std::string logLine(int i) {
  switch (i % 12) {
    case 0: return "Connecting to 192.168.1." + std::to_string(i % 250) + ":47821 over lan";
    case 1: return "GET https://api.shop.example.com/v2/items?page=" + std::to_string(i % 40) + " -> 200";
    case 2: return "Handshake finished in " + std::to_string(i % 90) + " ms, session=3f9a0c1d2e4b5a6978";
    case 3: return "Loaded /Users/anna/Library/Caches/app/" + std::to_string(i) + ".json";
    case 4: return "User typed \"my secret note\" in SearchField";
    case 5: return "Capture sent from Anna's iPhone (" + std::to_string(i % 9) + " frames)";
    case 6: return "Crash report written to Main.kt:" + std::to_string(i % 400);
    case 7: return "Request id 123e4567-e89b-12d3-a456-42661417" + std::to_string(1000 + i % 9000);
    case 8: return "token=eyJhbGciOiJIUzI1NiJ9eyJzdWIiOiIxMjM0NTY3ODkwIn0 refreshed for nord@example.com";
    case 9: return "Retrying in 2 s; it's the third attempt at the relay";
    case 10: return "Nord Lab build 1.4.2 started on api.internal";
    default: return "Rendering the list took " + std::to_string(i % 17) + ".4 ms";
  }
}

std::string logText(std::size_t bytes, bool mixedScripts) {
  std::string text;
  for (int i = 0; text.size() < bytes; ++i) {
    text += logLine(i);
    if (mixedScripts && i % 3 == 0) text += " — Привет, café, 東京, naïve 👍🏽";
    text += '\n';
  }
  text.resize(bytes);
  return text;
}

void scrubLong(benchmark::State& state, bool mixedScripts, std::int64_t limit, std::vector<std::string> privateStrings) {
  const std::string text = logText(100 * 1024, mixedScripts);
  const std::int64_t bound = limit < 0 ? static_cast<std::int64_t>(text.size()) : limit;
  for (auto _ : state) benchmark::DoNotOptimize(PrivacyScrubber::message(text, privateStrings, bound));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_ScrubLongLogWhole(benchmark::State& state) { scrubLong(state, false, -1, {}); }
void BM_ScrubLongLogReportLimit(benchmark::State& state) { scrubLong(state, false, 200, {}); }
void BM_ScrubLongLogWithPrivateStrings(benchmark::State& state) {
  scrubLong(state, false, -1, {"Nord Lab", "Anna", "Órbita"});
}
void BM_ScrubLongMixedScriptsWhole(benchmark::State& state) { scrubLong(state, true, -1, {}); }

void BM_ScrubShortMessages(benchmark::State& state) {
  std::vector<std::string> messages;
  std::size_t bytes = 0;
  for (int i = 0; i < 10000; ++i) {
    messages.push_back(logLine(i));
    bytes += messages.back().size();
  }
  for (auto _ : state) {
    for (const std::string& message : messages) benchmark::DoNotOptimize(PrivacyScrubber::message(message, {}, 120));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * messages.size()));
}

void BM_ScrubWorstRun(benchmark::State& state) {
  using TestSupport::longRun;
  const std::string runs[] = {longRun("a="),        longRun(" 'a"),          longRun(" \u2018a"),
                              longRun("a's"),       longRun(" Folder", "/Users/a"), longRun("/Users/a Folder "),
                              longRun("eyJa."),     longRun(" \u0301"),      longRun("e\u0301")};
  const std::string& text = runs[state.range(0)];
  const std::vector<std::string> privateStrings = {"Nord Lab", "Anna"};
  for (auto _ : state) benchmark::DoNotOptimize(PrivacyScrubber::message(text, privateStrings, 1000000));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.SetLabel(text.substr(0, 12));
}

BENCHMARK(BM_ScrubLongLogWhole)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScrubLongLogReportLimit)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScrubLongLogWithPrivateStrings)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScrubLongMixedScriptsWhole)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScrubShortMessages)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScrubWorstRun)->DenseRange(0, 8)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace Kestrel::PrivacyScrubberBenchmark
