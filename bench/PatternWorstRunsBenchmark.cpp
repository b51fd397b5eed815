// The patterns the library runs over project files and the phone's texts,
// each on its worst run of about 200,000 bytes (lines of the index on its
// longest lines, a hundred of them): runs a search from every place would
// read to the end from each, or split every way between two runs of
// spaces. Bytes are those of the input; each iteration reads it once.

#include <benchmark/benchmark.h>

#include <functional>
#include <string>
#include <vector>

#include "KestrelCore/Enricher/Enricher.hpp"
#include "KestrelCore/Enricher/ProjectIndex.hpp"
#include "KestrelCore/Enricher/SourceMatcher.hpp"
#include "KestrelCore/ProjectDetection/ProjectDetector.hpp"
#include "KestrelCore/ProjectDetection/ProjectIdentityReader.hpp"
#include "KestrelCore/SessionDiscovery/ClaudeTranscript.hpp"
#include "KestrelCore/Snapshots/AndroidLayout.hpp"
#include "KestrelCore/Snapshots/AndroidSnapshot.hpp"
#include "TestSupport/LongInput.hpp"

namespace Kestrel::PatternWorstRunsBenchmark {
namespace {

using TestSupport::longRun;

// A hundred lines as long as the index reads.
std::string indexLines(std::string_view before, std::string_view piece, std::string_view after) {
  return TestSupport::longLines(100, ProjectIndex::maxLineCharacters, before, piece, after);
}

struct Run {
  const char* name;
  std::string text;
  std::function<void(const std::string&)> read;
};

const std::vector<Run>& runs() {
  static const std::vector<Run> all = [] {
    const auto index = [](std::string ext) {
      return [ext](const std::string& text) {
        ProjectIndex index("/p");
        index.add(text, "F." + ext, ext);
        benchmark::DoNotOptimize(index.entries);
      };
    };
    const auto spec = [](const std::string& text) {
      benchmark::DoNotOptimize(ProjectDetector::generatorAppSpec(
          DetectedProject::Generator::xcodegen,
          [&](std::string_view name) -> std::optional<std::string> {
            if (name == "project.yml") return text;
            return std::nullopt;
          }));
    };
    return std::vector<Run>{
        {"index/identifier", indexLines("accessibilityIdentifier", " ", "x \"a\" \"b\""), index("swift")},
        {"index/testID", indexLines("testID=", " ", "x 'a' 'b'"), index("tsx")},
        {"index/modifierCall", indexLines("", ".accessibilityIdentifier(\"\"", ""), index("swift")},
        {"index/markup", indexLines(">", " ", "a" + std::string(100, ' ') + std::string(121, 'b') + "< 'a' 'b'"),
         index("tsx")},
        {"index/stringResource", indexLines("", "<string name=\"a\"", ""), index("xml")},
        {"placeholders", longRun("\\("), [](const std::string& t) { benchmark::DoNotOptimize(SourceMatcher::normalize(t)); }},
        {"gradle/alias", longRun("alias("),
         [](const std::string& t) { benchmark::DoNotOptimize(ProjectDetector::androidAppModule(t)); }},
        {"gradle/applicationId", longRun(" ", "applicationId", "x"),
         [](const std::string& t) { benchmark::DoNotOptimize(ProjectIdentityReader::readGradle(t)); }},
        {"xcodegen/blankLines", longRun("\n", "targets:", " type: applications"), spec},
        {"transcript/fileNames", longRun("a.swif"),
         [](const std::string& t) { benchmark::DoNotOptimize(ClaudeTranscript::fileNames(t)); }},
        {"android/tree", longRun("<node \""),
         [](const std::string& t) { benchmark::DoNotOptimize(AndroidSnapshot::parseTree(t)); }},
        {"android/layout", longRun("<node a"), [](const std::string& t) { benchmark::DoNotOptimize(AndroidLayout::parse(t)); }},
        {"atos", longRun("(a"), [](const std::string& t) { benchmark::DoNotOptimize(Enricher::parseAtos(t)); }},
    };
  }();
  return all;
}

void BM_PatternWorstRun(benchmark::State& state) {
  const Run& run = runs()[static_cast<std::size_t>(state.range(0))];
  for (auto _ : state) run.read(run.text);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * run.text.size()));
  state.SetLabel(run.name);
}
BENCHMARK(BM_PatternWorstRun)->DenseRange(0, 12)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace Kestrel::PatternWorstRunsBenchmark
