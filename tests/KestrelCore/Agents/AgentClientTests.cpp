#include "KestrelCore/Agents/AgentClient.hpp"

#include <gtest/gtest.h>

namespace kestrel::AgentClientTests {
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
  for (std::string_view unknown : {"ClaudeCode", "claude", ""}) {
    EXPECT_EQ(fromRawValue<AgentClient>(unknown), std::nullopt) << unknown;
  }
}

}  // namespace
}  // namespace kestrel::AgentClientTests
