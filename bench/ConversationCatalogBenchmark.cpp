// The conversation catalog and the chat-log reader, on inputs the size the
// host meets at its worst:
// - assemble: one catalog of 2,000 processes (100 agent processes of every
//   command-line agent in terminal tabs, editor terminals and other apps,
//   under shells and helper chains), 5,000 Claude Code transcripts over 200
//   folders, 500 chat records, 200 editor windows, 40 Claude app
//   conversations and 300 Codex threads with repeats; one call per
//   iteration, every folder normalised and grouped inside the call.
// - chat log: a 50 MB Qwen Code log of JSON lines (user, model and tool
//   entries); the one-document attempt fails at its second line, then every
//   line is read; bytes per second over the text.
// Inputs are built once, before timing.

#include <benchmark/benchmark.h>

#include <string>

#include "KestrelCore/SessionDiscovery/ChatLogs.hpp"
#include "KestrelCore/SessionDiscovery/ConversationCatalog.hpp"

namespace Kestrel::ConversationCatalogBenchmark {
namespace {

const Date noon = Date::fromSecondsSince1970(1'773'144'000);

Date minutesAgo(int minutes) { return Date::fromSecondsSince1970(noon.secondsSince1970() - minutes * 60.0); }

std::string folder(int n) { return "/Users/ann/projects/app" + std::to_string(n % 200) + (n % 3 ? "" : "/"); }

CatalogInput bigDesktop() {
  CatalogInput in{.now = noon, .home = "/Users/ann"};
  const char* hosts[] = {"Terminal", "iTerm2", "Code Helper (Plugin)", "ghostty", "Notes"};
  const char* agents[] = {"claude", "codex", "gemini", "qwen", "opencode", "claude"};
  std::int64_t pid = 100;
  in.processes.push_back(ProcessRow::make(1, 0, std::nullopt, "launchd"));
  for (int h = 0; h < 5; ++h) {
    const std::int64_t host = pid++;
    in.processes.push_back(ProcessRow::make(host, 1, std::nullopt, hosts[h]));
    in.runningApps.push_back({h == 4 ? "com.example.notes" : "com.example.host" + std::to_string(h), hosts[h], host});
    for (int a = 0; a < 20; ++a) {
      const std::int64_t shell = pid++, agent = pid++;
      const std::string tty = "ttys" + std::to_string(agent);
      in.processes.push_back(ProcessRow::make(shell, host, tty, "zsh"));
      in.processes.push_back(ProcessRow::make(agent, shell, h == 4 ? std::nullopt : std::optional(tty), agents[a % 6]));
      in.processes.push_back(ProcessRow::make(pid++, agent, tty, "node"));  // a tool the agent runs
      in.cwds[agent] = folder(a * 7 + h);
      in.args[agent] = std::string(agents[a % 6]) + " --model best";
      if (a % 5 == 0) in.claudeLive[agent] = {.pid = agent, .sessionID = "live-" + std::to_string(agent), .status = "busy"};
    }
  }
  // Helper chains, so host searches run their whole length.
  while (in.processes.size() < 2'000) {
    const auto parent = in.processes.size() % 17 == 0 ? 1 : pid - 1;
    in.processes.push_back(ProcessRow::make(pid, parent, std::nullopt, "helper" + std::to_string(pid % 89)));
    ++pid;
  }
  for (int t = 0; t < 5'000; ++t) {
    SessionSignals signals;
    signals.title = "Transcript " + std::to_string(t);
    signals.lastActivity = minutesAgo(t % 977);
    in.claudeTranscripts.push_back({"t-" + std::to_string(t), folder(t), std::move(signals)});
  }
  for (int c = 0; c < 500; ++c) {
    in.chats.push_back({c % 2 ? AgentClient::gemini : AgentClient::qwenCode, "chat-" + std::to_string(c), "Chat",
                        c % 4 ? std::optional(folder(c)) : std::nullopt,
                        c % 4 ? std::nullopt : std::optional(ChatLogs::projectHash(folder(c))), minutesAgo(c + 60),
                        minutesAgo(c)});
  }
  for (int w = 0; w < 200; ++w) {
    in.editorWindows.push_back({w % 2 ? AgentClient::cursor : AgentClient::vscode, w % 2 ? "Cursor" : "Code",
                                w % 2 ? "com.todesktop.230313mzl4w4u92" : "com.microsoft.VSCode",
                                "file" + std::to_string(w) + ".ts — app" + std::to_string(w % 30)});
  }
  in.runningApps.push_back({"com.anthropic.claudefordesktop", "Claude", std::nullopt});
  in.runningApps.push_back({"com.openai.codex", "Codex", std::nullopt});
  for (int c = 0; c < 40; ++c) {
    in.claudeApp.push_back({"local_" + std::to_string(c), "t-" + std::to_string(c * 11), folder(c), "App chat",
                            minutesAgo(c * 300), std::nullopt});
  }
  for (int t = 0; t < 300; ++t) {
    char id[37];
    std::snprintf(id, sizeof id, "0199a213-81c0-7800-8aa1-%012d", t % 250);
    in.codex.push_back({id, folder(t), t % 3 ? CodexThread::Kind::app : CodexThread::Kind::cli, "Thread",
                        minutesAgo(t + 30), minutesAgo(t)});
  }
  in.mcp = {.clients = {AgentClient::cursor}, .claudeProjects = {"/Users/ann/projects/app1"}};
  return in;
}

void BM_AssembleBigDesktop(benchmark::State& state) {
  const CatalogInput input = bigDesktop();
  std::size_t listed = 0;
  for (auto _ : state) {
    const CatalogResult result = ConversationCatalog::assemble(input);
    listed = result.sessions.size();
    benchmark::DoNotOptimize(result.sessions.data());
  }
  state.counters["sessions"] = static_cast<double>(listed);
}
BENCHMARK(BM_AssembleBigDesktop)->Unit(benchmark::kMillisecond);

std::string qwenLog(std::size_t bytes) {
  std::string log;
  log.reserve(bytes + 4096);
  const std::string session = R"("sessionId":"c0ffee00-1111-4222-8333-444455556666")";
  for (int n = 0; log.size() < bytes; ++n) {
    const std::string stamp = R"("timestamp":"2026-03-04T15:)" + std::to_string(10 + n % 50) + R"(:01.250Z")";
    switch (n % 3) {
      case 0:
        log += "{" + session + "," + stamp + R"(,"type":"user","cwd":"/Users/ann/Shop App","message":{"role":"user","parts":[{"text":"Make the cart total include tax for line )" +
               std::to_string(n) + R"("}]}})";
        break;
      case 1:
        log += "{" + session + "," + stamp + R"(,"type":"assistant","message":{"role":"model","parts":[{"text":")" +
               std::string(600, 'w') + R"("},{"functionCall":{"name":"read_file","args":{"path":"src/cart/Total.ts"}}}]}})";
        break;
      default:
        log += "{" + session + "," + stamp + R"(,"type":"tool_result","toolCallResult":{"callId":"c)" +
               std::to_string(n) + R"(","resultDisplay":")" + std::string(1500, 'r') + R"(","status":"success"}})";
        break;
    }
    log += '\n';
  }
  return log;
}

void BM_ChatLogOfJSONLines(benchmark::State& state) {
  const std::string log = qwenLog(50u << 20);
  for (auto _ : state) {
    const auto chat = ChatLogs::parse(log, AgentClient::qwenCode, std::nullopt);
    benchmark::DoNotOptimize(chat);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * log.size()));
}
BENCHMARK(BM_ChatLogOfJSONLines)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace Kestrel::ConversationCatalogBenchmark
