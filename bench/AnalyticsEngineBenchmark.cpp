// The analytics engine on the host's hot paths, with a sink that only takes
// what it is handed: `track` of an event with five token and count
// properties, and `report` of a handled error with a 200-character message
// while the ring holds 50 breadcrumbs and the engine 64 private strings; each
// on 1 and 4 threads sharing one engine, its limiter never refusing. Also
// the reverse lookups of every event and property wire name and the
// property lists of every event. Each iteration is one call (one pass over
// the names or events for the lookups); "allocs" is heap allocations per
// iteration on the calling thread.

#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "AllocationCounter.hpp"
#include "KestrelCore/Analytics/AnalyticsEngine.hpp"

namespace Kestrel::AnalyticsEngineBenchmark {
namespace {

class TakingSink final : public AnalyticsSink {
 public:
  void start(const AnalyticsPayload&) override {}
  void stop(bool) override {}
  void capture(std::string_view event, const AnalyticsPayload& properties) override {
    taken.fetch_add(event.size() + properties.size(), std::memory_order_relaxed);
  }
  void captureException(const AnalyticsErrorReport& report) override {
    taken.fetch_add(report.message.size() + report.breadcrumbs.size(), std::memory_order_relaxed);
  }
  void updateContext(const AnalyticsPayload&) override {}
  void addBreadcrumb(const Breadcrumb& crumb) override {
    taken.fetch_add(crumb.message.size(), std::memory_order_relaxed);
  }
  void flush() override {}

  std::atomic<std::size_t> taken{0};
};

AnalyticsEngine& sharedEngine() {
  static AnalyticsEngine engine = [] {
    AnalyticsEnvironment env{.configured = true,
                             .internalBuild = false,
                             .snapshotRun = false,
                             .appVersion = "1.4.2",
                             .appBuild = "212",
                             .osVersion = "14.5",
                             .arch = "arm64",
                             .buildKind = "release"};
    return AnalyticsEngine(std::make_shared<TakingSink>(), std::move(env), true,
                           AnalyticsRateLimiter(INT64_MAX, INT64_MAX, 60), std::make_shared<BreadcrumbRing>(50),
                           [] { return 0.0; });
  }();
  return engine;
}

void reportAllocations(benchmark::State& state, std::uint64_t before) {
  state.counters["allocs"] = benchmark::Counter(
      static_cast<double>(AllocationCounter::count() - before) / static_cast<double>(state.iterations()),
      benchmark::Counter::kAvgThreads);
}

void BM_AnalyticsTrack(benchmark::State& state) {
  AnalyticsEngine& engine = sharedEngine();
  const AnalyticsPropertyMap properties = {{AnalyticsProperty::origin, "device"},
                                           {AnalyticsProperty::platform, "React Native"},
                                           {AnalyticsProperty::mode, "exact"},
                                           {AnalyticsProperty::marksCount, 3},
                                           {AnalyticsProperty::sizeKb, 812}};
  const auto before = AllocationCounter::count();
  for (auto _ : state) engine.track(AnalyticsEvent::ticketReceived, properties);
  reportAllocations(state, before);
}

void BM_AnalyticsReport(benchmark::State& state) {
  AnalyticsEngine& engine = sharedEngine();
  static const bool prepared = [&engine] {
    std::vector<std::string> names;
    for (int i = 0; i < 64; ++i) names.push_back("Person" + std::to_string(i) + " Lab");
    engine.addPrivateStrings(names);
    for (int i = 0; i < 50; ++i) engine.breadcrumb("net", "request " + std::to_string(i) + " finished in 12 ms");
    return true;
  }();
  benchmark::DoNotOptimize(prepared);
  std::string message = "Could not write the helper's entry into the project for Person7 Lab: the file changed on disk ";
  while (message.size() < 200) message += "while planning ";
  message.resize(200);
  const AnalyticsPropertyMap properties = {{AnalyticsProperty::helperKind, "ios"},
                                           {AnalyticsProperty::route, "wifi"}};
  const auto before = AllocationCounter::count();
  for (auto _ : state) {
    engine.report(AnalyticsArea::installers, "NSCocoaErrorDomain", "512", message, true, "write", properties);
  }
  reportAllocations(state, before);
}

void BM_AnalyticsReverseLookups(benchmark::State& state) {
  std::vector<std::string> wires;
  for (const auto event : AnalyticsEvents::allCases()) wires.emplace_back(rawValue(event));
  for (const auto property : AnalyticsProperties::allCases()) wires.emplace_back(rawValue(property));
  const auto before = AllocationCounter::count();
  for (auto _ : state) {
    for (const auto& wire : wires) {
      benchmark::DoNotOptimize(AnalyticsEvents::fromWireName(wire));
      benchmark::DoNotOptimize(AnalyticsProperties::fromWireName(wire));
    }
  }
  reportAllocations(state, before);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * wires.size() * 2));
}

void BM_AnalyticsEventProperties(benchmark::State& state) {
  const auto before = AllocationCounter::count();
  for (auto _ : state) {
    for (const auto event : AnalyticsEvents::allCases()) benchmark::DoNotOptimize(AnalyticsEvents::properties(event));
  }
  reportAllocations(state, before);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * AnalyticsEvents::allCases().size()));
}

BENCHMARK(BM_AnalyticsTrack)->Threads(1)->Threads(4)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AnalyticsReport)->Threads(1)->Threads(4)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AnalyticsReverseLookups)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AnalyticsEventProperties)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace Kestrel::AnalyticsEngineBenchmark
