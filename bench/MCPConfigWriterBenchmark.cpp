// Stripping comments and trailing commas from a 5 MB settings file (the form
// of Zed's and VS Code's: members with line and block comments, URLs holding
// "//" inside strings, trailing commas before closing brackets, and long runs
// of indentation after commas), and merging the server's entry into it.
// Then a 5 MB Codex configuration (tables, some indented, multi-line strings
// and arrays whose lines open with "[", comments after headers) with the
// server's table in the middle: merging the table, reading its state and
// removing it, each one pass over the whole text.
// Then two shapes whose cost once grew faster than their length, at 1 MB and
// 8 MB (linear: the 8 MB run takes about 8 times as long): a header below
// the server's table whose key is half the file, followed by short key
// lines; and a file of nothing but short headers. Each reports how far the
// peak resident memory rose per byte of input.
// Bytes are the input file's.

#include <benchmark/benchmark.h>

#include <string>

#include "KestrelCore/Agents/MCPConfigWriter.hpp"
#include "PeakMemory.hpp"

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

std::string codexFile(std::size_t bytes) {
  std::string text = "model = \"o3\"\napproval_policy = \"on-request\"\n";
  for (int i = 0; text.size() < bytes; ++i) {
    const std::string n = std::to_string(i);
    if (i == 5000) text += "\n[mcp_servers.quibo]\ncommand = \"/Users/me/old/.quibo/bin/quibo-mcp\"\nargs = []\n";
    text += "\n" + std::string(i % 4 == 0 ? "  " : "") + "[profiles.p" + n + "] # profile " + n + "\n";
    text += "model = \"o4-mini\"\ninstructions = \"\"\"\n[step " + n + "]\n  [not.a.table]\nKeep \\\"quotes\\\".\n\"\"\"\n";
    text += "tools = [\n  [\"a\", \"b\"], # [x]\n  { name = \"t" + n + "\", args = [\"[\", \"]\"] },\n]\n";
    text += "env = { PATH = '/usr/bin:/bin', HOME = \"/Users/me\" }\n";
  }
  return text;
}

const std::string& fiveMegabyteCodexFile() {
  static const std::string text = codexFile(5 << 20);
  return text;
}

template <class Operation>
void overCodexFile(benchmark::State& state, Operation operation) {
  const std::string& text = fiveMegabyteCodexFile();
  const MCPConfigWriter writer{"quibo", "http://127.0.0.1:47821/mcp", "/Users/me/.quibo/bin/quibo-mcp"};
  const MCPConfigPlan plan = *writer.plan(AgentClient::codex);
  for (auto _ : state) benchmark::DoNotOptimize(operation(writer, text, plan));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void mergeTOMLTable(benchmark::State& state) {
  overCodexFile(state, [](const MCPConfigWriter& writer, const std::string& text, const MCPConfigPlan& plan) {
    return writer.mergeTOML(text, plan);
  });
}
BENCHMARK(mergeTOMLTable)->Unit(benchmark::kMillisecond);

void tomlEntryState(benchmark::State& state) {
  overCodexFile(state, [](const MCPConfigWriter& writer, const std::string& text, const MCPConfigPlan& plan) {
    return writer.entryState(text, plan);
  });
}
BENCHMARK(tomlEntryState)->Unit(benchmark::kMillisecond);

void removeTOMLTable(benchmark::State& state) {
  overCodexFile(state, [](const MCPConfigWriter& writer, const std::string& text, const MCPConfigPlan& plan) {
    return writer.removeTOML(text, plan);
  });
}
BENCHMARK(removeTOMLTable)->Unit(benchmark::kMillisecond);

// "[mcp_servers.quibo." and half the file's bytes of key, then short key
// lines: each line's key lies below that header.
std::string longKeyFile(std::size_t bytes) {
  std::string text = "[mcp_servers.quibo." + std::string(bytes / 2, 'k') + "]\n";
  while (text.size() < bytes) text += "a = 1\n";
  return text;
}

std::string headerOnlyFile(std::size_t bytes) {
  std::string text;
  text.reserve(bytes + 4);
  while (text.size() < bytes) text += "[a]\n";
  return text;
}

enum class Operation { merge, state, remove };

void run(const MCPConfigWriter& writer, const std::string& text, const MCPConfigPlan& plan, Operation operation) {
  switch (operation) {
    case Operation::merge: benchmark::DoNotOptimize(writer.mergeTOML(text, plan)); break;
    case Operation::state: benchmark::DoNotOptimize(writer.entryState(text, plan)); break;
    case Operation::remove: benchmark::DoNotOptimize(writer.removeTOML(text, plan)); break;
  }
}

template <std::string (*shape)(std::size_t)>
void overShape(benchmark::State& state) {
  const std::string text = shape(static_cast<std::size_t>(state.range(0)) << 20);
  const auto operation = static_cast<Operation>(state.range(1));
  const MCPConfigWriter writer{"quibo", "http://127.0.0.1:47821/mcp", "/Users/me/.quibo/bin/quibo-mcp"};
  const MCPConfigPlan plan = *writer.plan(AgentClient::codex);
  const double peak = bench::peakRiseBytes([&] { run(writer, text, plan, operation); });
  for (auto _ : state) run(writer, text, plan, operation);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["peakRatio"] = peak / static_cast<double>(text.size());
}

void longKeyTOML(benchmark::State& state) { overShape<longKeyFile>(state); }
void headerOnlyTOML(benchmark::State& state) { overShape<headerOnlyFile>(state); }
// Operation: 0 merge, 1 entryState, 2 removal.
BENCHMARK(longKeyTOML)->ArgNames({"MB", "op"})->ArgsProduct({{1, 8}, {0, 1, 2}})->Unit(benchmark::kMillisecond);
BENCHMARK(headerOnlyTOML)->ArgNames({"MB", "op"})->ArgsProduct({{1, 8}, {0, 1, 2}})->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace Kestrel::MCPConfigWriterBenchmark
