/*
 * Checks the AgentClient enumeration: the count and order of its cases, the raw value and display
 * name of seven of them (with each raw value read back to its case), and which agents carry
 * process names or bundle identifiers.
 */
#include "KestrelCore/Agents/AgentClient.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace Kestrel::AgentClientTests {
namespace {

TEST(AgentClient, TwelveAgentsInOrderWithTheirNames) {
  const auto all = allCases<AgentClient>();
  ASSERT_EQ(all.size(), 12u);
  EXPECT_EQ(all.front(), AgentClient::claudeCode);
  EXPECT_EQ(all.back(), AgentClient::gemini);
  const struct {
    AgentClient agent;
    std::string_view raw, name;
  } cases[] = {{AgentClient::claudeCode, "claudeCode", "Claude Code"}, {AgentClient::claudeDesktop, "claudeDesktop", "Claude"},
               {AgentClient::vscode, "vscode", "VS Code"},             {AgentClient::qwenCode, "qwenCode", "Qwen Code"},
               {AgentClient::opencode, "opencode", "opencode"},        {AgentClient::lmStudio, "lmStudio", "LM Studio"},
               {AgentClient::gemini, "gemini", "Gemini CLI"}};
  for (const auto& c : cases) {
    EXPECT_EQ(rawValue(c.agent), c.raw);
    EXPECT_EQ(displayName(c.agent), c.name);
    EXPECT_EQ(fromRawValue<AgentClient>(c.raw), c.agent);
  }
  // Raw values match exactly: a different letter case, a prefix and the empty string all give no
  // agent.
  for (std::string_view unknown : {"ClaudeCode", "claude", ""}) {
    EXPECT_EQ(fromRawValue<AgentClient>(unknown), std::nullopt) << unknown;
  }
}

TEST(AgentClient, ProcessNamesAndBundleIdentifiers) {
  // Copies a span into a vector so that whole lists can be compared.
  const auto list = [](std::span<const std::string_view> names) { return std::vector<std::string_view>(names.begin(), names.end()); };
  using Names = std::vector<std::string_view>;
  EXPECT_EQ(list(processNames(AgentClient::claudeCode)), Names{"claude"});
  EXPECT_EQ(list(bundleIDs(AgentClient::claudeCode)), Names{});
  EXPECT_EQ(list(processNames(AgentClient::codex)), Names{"codex"});
  EXPECT_EQ(list(bundleIDs(AgentClient::codex)), Names{"com.openai.codex"});
  EXPECT_EQ(list(bundleIDs(AgentClient::vscode)), (Names{"com.microsoft.VSCode", "com.microsoft.VSCodeInsiders"}));
  EXPECT_EQ(list(processNames(AgentClient::cursor)), Names{});
  // Counts, over all twelve agents, those with any process name and those with any bundle
  // identifier; claudeCode adds only to the first, and cursor is not in the first.
  std::size_t commandLine = 0, application = 0;
  for (AgentClient agent : allCases<AgentClient>()) {
    commandLine += processNames(agent).empty() ? 0 : 1;
    application += bundleIDs(agent).empty() ? 0 : 1;
  }
  EXPECT_EQ(commandLine, 6u);
  EXPECT_EQ(application, 7u);
}

}  // namespace
}  // namespace Kestrel::AgentClientTests
