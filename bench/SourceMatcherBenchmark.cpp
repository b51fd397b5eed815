// The source matcher over an index of 100,000 string entries (plus 10,000
// identifiers and 10,000 type names): one circled target per iteration,
// with a label, an identifier, three type names and a screen; "candidates"
// is the number returned (at most 3). The
// matcher is made once, outside the timing; SourceMatcher/Prepare times
// making it (each string value normalised once).

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "KestrelCore/Enricher/SourceMatcher.hpp"

namespace Kestrel::SourceMatcherBenchmark {
namespace {

using Kind = ProjectIndex::EntryKind;

constexpr std::array<const char*, 16> nouns = {"order",   "basket", "payment", "address", "profile", "product",
                                               "review",  "coupon", "delivery", "account", "message", "photo",
                                               "setting", "invoice", "wishlist", "store"};
constexpr std::array<const char*, 8> verbs = {"Save", "Delete", "Show", "Edit", "Share", "Confirm", "Cancel", "Add"};

ProjectIndex largeIndex() {
  ProjectIndex index("/project");
  index.entries.reserve(120000);
  for (int i = 0; i < 100000; ++i) {
    const std::string file = "App/Feature" + std::to_string(i / 500) + "/Screen" + std::to_string(i / 50) + ".swift";
    std::string value;
    switch (i % 4) {
      case 0:
        value = std::string(verbs[i % 8]) + " " + nouns[(i / 8) % 16] + " " + std::to_string(i);
        break;
      case 1:
        value = "Your " + std::string(nouns[i % 16]) + " was updated \\(time) ago";
        break;
      case 2:
        value = std::string(nouns[(i / 3) % 16]) + " " + std::to_string(i % 997) + "\u2026";
        break;
      default:
        value = "Tap to " + std::string(verbs[(i / 5) % 8]) + " the " + nouns[(i / 7) % 16] + " now";
        break;
    }
    index.entries.push_back({Kind::string, std::move(value), file, i % 50 + 1});
    if (i % 10 == 0) {
      index.entries.push_back({Kind::identifier, std::string(nouns[i % 16]) + "_" + std::to_string(i), file, i % 50 + 1});
      index.entries.push_back({Kind::type, "ProductView" + std::to_string(i), file, 1});
    }
  }
  return index;
}

const SourceMatcher& matcher() {
  static const SourceMatcher shared(largeIndex());
  return shared;
}

void Candidates(benchmark::State& state) {
  const SourceMatcher& m = matcher();
  // The label begins some 800 strings, so the table fills up.
  const SourceMatcher::Clue clue{{"Share delivery"},
                                 {"wishlist_4030"},
                                 {"UIButton", "ProductView4030", "CheckoutView"},
                                 {"Checkout", "CheckoutViewController"}};
  std::size_t found = 0;
  for (auto _ : state) {
    const std::vector<ScoredLocation> candidates = m.candidates(clue, 3);
    found = candidates.size();
    benchmark::DoNotOptimize(candidates.data());
  }
  state.counters["candidates"] = static_cast<double>(found);
}
BENCHMARK(Candidates)->Name("SourceMatcher/Candidates100000Strings")->Unit(benchmark::kMillisecond);

void Prepare(benchmark::State& state) {
  const ProjectIndex index = largeIndex();
  for (auto _ : state) {
    SourceMatcher made(index);
    benchmark::DoNotOptimize(&made);
  }
}
BENCHMARK(Prepare)->Name("SourceMatcher/Prepare100000Strings")->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace Kestrel::SourceMatcherBenchmark
