// Stripping comments and trailing commas from a 5 MB settings file (the form
// of Zed's and VS Code's: members with line and block comments, URLs holding
// "//" inside strings, trailing commas before closing brackets, and long runs
// of indentation after commas), and merging the server's entry into it.
// Bytes are the input file's.

#include <benchmark/benchmark.h>

#include <string>

#include "KestrelCore/Agents/MCPConfigWriter.hpp"

namespace Kestrel::MCPConfigWriterBenchmark {
namespace {

std::string settingsFile(std::size_t bytes) {
  std::string text = "// Settings\n{\n  /* servers the assistant starts */\n  \"context_servers\": {\n";
  for (int i = 0; text.size() < bytes; ++i) {
    const std::string n = std::to_string(i);
    text += "    // server " + n + "\n";
    text += "    \"server-" + n + "\": {\n";
    text += "      \"command\": {\"path\": \"/opt/tools/mcp-" + n + "\", \"args\": [\"--url\", \"https://example.com//api/" +
            n + "\", \"--flag\",],},\n";
    text += "      \"settings\": {\"level\": " + n + ", \"note\": \"a, b, } and ] inside a string\",},";
    // A comma followed by much white space: the case that would be
    // quadratic if each comma looked ahead for a closing bracket.
    text += std::string(i % 8 == 0 ? 400 : 8, ' ') + "\n";
    text += "      \"enabled\": true /* inline */\n    },\n";
  }
  text += "    \"last\": {}\n  },\n  \"theme\": \"One Dark\",\n}\n";
  return text;
}

const std::string& fiveMegabytes() {
  static const std::string text = settingsFile(5 << 20);
  return text;
}

void stripComments(benchmark::State& state) {
  const std::string& text = fiveMegabytes();
  for (auto _ : state) benchmark::DoNotOptimize(MCPConfigWriter::stripJSONComments(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(stripComments)->Unit(benchmark::kMillisecond);

void mergeEntry(benchmark::State& state) {
  const std::string& text = fiveMegabytes();
  const MCPConfigWriter writer{"quibo", "http://127.0.0.1:47821/mcp", "/Users/me/.quibo/bin/quibo-mcp"};
  const MCPConfigPlan plan = *writer.plan(AgentClient::zed);
  for (auto _ : state) benchmark::DoNotOptimize(writer.mergeJSON(text, plan));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(mergeEntry)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace Kestrel::MCPConfigWriterBenchmark
