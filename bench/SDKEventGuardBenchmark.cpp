// What cleaning the client library's own events costs, measured on a crash
// report far larger than real ones: 10 exceptions of 200 frames each, 100
// steps and 500 binary images, with home-folder paths and personal text in
// every place the guard scrubs. Each iteration cleans a fresh copy of the
// payload: the copy is made outside the timed region. Then an exception
// holding the scrubber's worst runs where its message and package go.

#include <benchmark/benchmark.h>

#include <string>

#include "KestrelCore/Analytics/AnalyticsGuard.hpp"
#include "TestSupport/LongInput.hpp"

namespace Kestrel::SDKEventGuardBenchmark {
namespace {

nlohmann::json crashReport() {
  auto exceptions = nlohmann::json::array();
  for (int e = 0; e < 10; ++e) {
    auto frames = nlohmann::json::array();
    for (int f = 0; f < 200; ++f) {
      frames.push_back({{"package", "/Users/anna/Library/Developer/App.app/Frameworks/Kit" + std::to_string(f)},
                        {"module", "AppKit"},
                        {"function", "-[NSApplication run]"},
                        {"filename", "/Users/anna/src/App/File" + std::to_string(f) + ".swift"},
                        {"lineno", f},
                        {"in_app", f % 2 == 0}});
    }
    exceptions.push_back({{"type", "NSInternalInconsistencyException"},
                          {"module", "Foundation"},
                          {"value", "Anna's project at /Users/anna/Projects/Secret failed with key=abc123 " + std::to_string(e)},
                          {"stacktrace", {{"type", "raw"}, {"frames", frames}}}});
  }
  auto steps = nlohmann::json::array();
  for (int s = 0; s < 100; ++s) {
    steps.push_back({{"$message", "Opened /Users/anna/Documents/note" + std::to_string(s) + ".txt for Anna"},
                     {"$timestamp", "2026-01-01T00:00:00Z"},
                     {"screen", "Settings"},
                     {"count", s},
                     {"tags", {"a", "b"}}});
  }
  auto images = nlohmann::json::array();
  for (int i = 0; i < 500; ++i) {
    images.push_back({{"code_file", "/System/Library/Frameworks/Kit" + std::to_string(i) + ".framework/Kit"},
                      {"image_addr", "0x1000"},
                      {"arch", "arm64"}});
  }
  return {{"$exception_list", exceptions}, {"$exception_steps", steps}, {"$debug_images", images},
          {"$exception_level", "fatal"}, {"$lib", "posthog-ios"}};
}

void BM_SanitizeCrashReport(benchmark::State& state) {
  const auto report = crashReport();
  const std::vector<std::string> privateStrings = {"Anna", "Nord Lab"};
  for (auto _ : state) {
    auto cleaned = AnalyticsGuard::sanitizeSDKEvent("$exception", report, privateStrings);
    benchmark::DoNotOptimize(cleaned);
  }
}
BENCHMARK(BM_SanitizeCrashReport)->Unit(benchmark::kMillisecond);

// An exception whose value is a list of texts of about 200,000 bytes each of
// the scrubber's worst run, and a package given as a list of long paths.
void BM_SanitizeWorstValues(benchmark::State& state) {
  const std::string worst = TestSupport::longRun("a=");
  const std::string path = TestSupport::longRun("/Folder", "/Users/anna");
  const nlohmann::json report = {
      {"$exception_list",
       nlohmann::json::array({{{"value", nlohmann::json::array({worst, worst})},
                               {"stacktrace", {{"frames", nlohmann::json::array({{{"package", {path, path}}}})}}}}})}};
  const std::vector<std::string> privateStrings = {"Anna", "Nord Lab"};
  for (auto _ : state) {
    auto cleaned = AnalyticsGuard::sanitizeSDKEvent("$exception", report, privateStrings);
    benchmark::DoNotOptimize(cleaned);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * (2 * worst.size() + 2 * path.size())));
}
BENCHMARK(BM_SanitizeWorstValues)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace Kestrel::SDKEventGuardBenchmark
