// Matching one transcript against the spoken-command grammar, from 200 to
// 20,000 words of everyday speech with wake words and "clip" scattered
// through but never forming a command, so every pass reads the whole
// transcript (the slowest answer). Reports the fitted complexity in words.

#include <benchmark/benchmark.h>

#include <array>
#include <string>
#include <string_view>

#include "KestrelCore/Voice/VoiceGrammar.hpp"

namespace Kestrel::VoiceGrammarBenchmark {
namespace {

std::string transcript(std::int64_t words) {
  static constexpr std::array<std::string_view, 16> vocabulary = {
      "the", "button", "was", "gone", "after", "I", "rotated", "iPad's", "screen", "so", "we", "tried", "again",
      "and", "it", "failed"};
  std::string out;
  for (std::int64_t i = 0; i < words; ++i) {
    if (i % 97 == 13) {
      out += "so quibo then ";  // a wake word with no command behind it
      i += 2;
    } else if (i % 89 == 41) {
      out += "clip ";  // "clip" without a length
    } else {
      out += vocabulary[static_cast<std::size_t>(i) % vocabulary.size()];
      out += i % 11 == 10 ? ". " : " ";
    }
  }
  return out;
}

void BM_VoiceGrammarMatch(benchmark::State& state) {
  const std::string text = transcript(state.range(0));
  for (auto _ : state) {
    benchmark::DoNotOptimize(VoiceGrammar::match(text, false, false, false));
  }
  state.SetComplexityN(state.range(0));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_VoiceGrammarMatch)->RangeMultiplier(10)->Range(200, 20000)->Arg(2000)->Complexity(benchmark::oN)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace Kestrel::VoiceGrammarBenchmark
