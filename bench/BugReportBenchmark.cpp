// Fitting a bug report's summary into the issue link's 6000 characters: a
// 200-line summary that loses lines from its end, and one line of 100,000
// characters cut character by character. Both keep a running count of the
// encoded length, so the cost is one pass over the text. Then scrubbing: a
// 100 KB text of check lines with names, paths (some with spaces), e-mail
// and network addresses, and the worst run of about 200,000 bytes of each
// scrub pattern, which a search from every place would read to its end
// from each (a long word without "@" took 2.8 s at 20,000 characters).

#include <benchmark/benchmark.h>

#include <string>

#include "KestrelCore/BugReport/BugReport.hpp"
#include "TestSupport/LongInput.hpp"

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

DoctorFacts factsWithNames() {
  DoctorFacts facts;
  facts.projectRoot = "/Users/anna/Projects/Shop App";
  facts.connectedDevices = {{"Anna's iPhone", "ios", "0.1.7", 3}, {"Pixel 8 of Nord Lab", "android", "0.1.7", 3}};
  facts.adbDevices = {"R5CT10ABC"};
  return facts;
}

void BM_ScrubSummaryText(benchmark::State& state) {
  std::string text;
  for (int i = 0; text.size() < 100 * 1024; ++i) {
    text += "! Check " + std::to_string(i) + " of Anna's iPhone at /Users/anna/Library/Application Support/Shop/db" +
            std::to_string(i) + ".sqlite failed; mail anna@example.com from 192.168.1." + std::to_string(i % 250) +
            " (QUIBO-AB12CD34)\n";
  }
  const DoctorFacts facts = factsWithNames();
  for (auto _ : state) benchmark::DoNotOptimize(BugReport::scrubbed(text, facts));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ScrubSummaryText)->Unit(benchmark::kMillisecond);

void BM_ScrubWorstRun(benchmark::State& state) {
  using TestSupport::longRun;
  const std::string runs[] = {longRun("a"),  longRun("a@"),       longRun("1."),         longRun("1:"),
                              longRun("~"),  longRun("/Users/a"), longRun("C:\\a "),   longRun("-", "QUIBO-"),
                              longRun(" Folder", "/Users/a")};
  const std::string& text = runs[state.range(0)];
  const DoctorFacts facts = factsWithNames();
  for (auto _ : state) benchmark::DoNotOptimize(BugReport::scrubbed(text, facts));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.SetLabel(text.substr(0, 10));
}
BENCHMARK(BM_ScrubWorstRun)->DenseRange(0, 8)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace Kestrel::BugReportBenchmark
