/*
 * Tests how a process row, with its optional argument line, is mapped to an agent, and whether an
 * agent's run counts as an interactive conversation. Each table row is checked on its own, with
 * its name and arguments printed on failure.
 */
#include "KestrelCore/Agents/AgentProcessMatcher.hpp"

#include <gtest/gtest.h>

namespace Kestrel::AgentProcessMatcherTests {
namespace {

// Fixed numbers 10 and 1 and, unless given, terminal ttys001: only the name and terminal vary in
// these tests.
ProcessRow row(std::string name, std::optional<std::string> tty = "ttys001") {
  return ProcessRow::make(10, 1, std::move(tty), std::move(name));
}

// Process names match exactly ("Claude" is not "claude"). For node, npx or bun the agent comes
// from a package path in the arguments, and a line naming both gemini-cli and qwen-code yields
// gemini. No arguments, a bare runtime name or an unrelated script give no agent, and so does ruby
// carrying a codex path.
TEST(AgentProcessMatcher, NamesTheAgentOfAProcess) {
  const struct {
    std::string name;
    std::optional<std::string_view> args;
    std::optional<AgentClient> client;
  } cases[] = {
      {"claude", "anything at all", AgentClient::claudeCode},
      {"claude", std::nullopt, AgentClient::claudeCode},
      {"Claude", "claude", std::nullopt},
      {"goose", std::nullopt, AgentClient::goose},
      {"node", "node /usr/local/bin/gemini --yolo", AgentClient::gemini},
      {"node", "node --inspect /usr/local/lib/node_modules/x/bin/gemini", AgentClient::gemini},
      {"node", "node --inspect /opt/lib/node_modules/@openai/codex/bin/codex.js", AgentClient::codex},
      {"node", "node /opt/tools/cli.js /x/@openai/codex/y", AgentClient::codex},
      {"npx", "npx @openai/codex", AgentClient::codex},
      {"bun", "bun /p/qwen/", AgentClient::qwenCode},
      {"node", "node /lib/@google/gemini-cli/x.js /lib/@qwen-code/qwen-code/y", AgentClient::gemini},
      {"node", "node --a --b /lib/opencode-ai/bin", AgentClient::opencode},
      {"node", "node /srv/app.js", std::nullopt},
      {"node", "node", std::nullopt},
      {"node", "  node  ", std::nullopt},
      {"node", std::nullopt, std::nullopt},
      {"Python", std::nullopt, std::nullopt},
      {"ruby", "ruby /lib/@openai/codex/x", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AgentProcessMatcher::client(row(c.name), c.args), c.client) << c.name << ": " << c.args.value_or("(none)");
  }
}

// A headless flag or subcommand (-p, --print, exec, mcp, serve, a stream-json format) makes a run
// not interactive; lookalikes such as gemini's "-prompt" or opencode's "server" do not. A row with
// neither arguments nor a terminal counts as headless.
TEST(AgentProcessMatcher, TellsConversationsFromHeadlessRuns) {
  const struct {
    AgentClient client;
    std::optional<std::string_view> args;
    bool interactive;
    std::optional<std::string> tty = "ttys001";
  } cases[] = {
      {AgentClient::claudeCode, "claude -p what is this", false},
      {AgentClient::claudeCode, "claude", true},
      {AgentClient::claudeCode, "claude --permission-mode plan", true},
      {AgentClient::claudeCode, "claude --print", false},
      {AgentClient::claudeCode, std::nullopt, false, std::nullopt},
      {AgentClient::goose, "goose --input-format stream-json", false},
      {AgentClient::goose, "goose session", true},
      {AgentClient::codex, "codex exec fix it", false},
      {AgentClient::codex, "codex mcp", false},
      {AgentClient::codex, "codex resume", true},
      {AgentClient::gemini, "gemini -prompt", true},
      {AgentClient::qwenCode, "qwen --prompt hi", false},
      {AgentClient::opencode, "opencode serve --port 4096", false},
      {AgentClient::opencode, "opencode server", true},
      {AgentClient::cursor, "cursor --output-format stream-json", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AgentProcessMatcher::isInteractive(row("x", c.tty), c.client, c.args), c.interactive)
        << rawValue(c.client) << ": " << c.args.value_or("(none)");
  }
}

}  // namespace
}  // namespace Kestrel::AgentProcessMatcherTests
