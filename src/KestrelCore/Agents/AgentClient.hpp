#pragma once
// The twelve AI coding agents the system knows. Raw values are stored by the
// host and other parts of the system, so they are exactly the case names.
// Every case is listed by allCases<AgentClient>(), in declaration order.

#include <array>
#include <span>
#include <string_view>

#include "KestrelProtocol/Support/EnumText.hpp"

namespace Kestrel {

enum class AgentClient { claudeCode, claudeDesktop, codex, cursor, vscode, windsurf, zed, qwenCode, opencode, goose, lmStudio, gemini };

// No fallback: a stored agent this build does not know must not read as
// another one.
template <>
struct EnumText<AgentClient> {
  static constexpr std::string_view typeName = "AgentClient";
  static constexpr std::array<std::string_view, 12> raw = {"claudeCode", "claudeDesktop", "codex",    "cursor",
                                                           "vscode",     "windsurf",      "zed",      "qwenCode",
                                                           "opencode",   "goose",         "lmStudio", "gemini"};
};

// The agent's name as people read it ("opencode" is all lower case).
constexpr std::string_view displayName(AgentClient agent) {
  constexpr std::array<std::string_view, 12> names = {"Claude Code", "Claude",   "Codex",    "Cursor",
                                                      "VS Code",     "Windsurf", "Zed",      "Qwen Code",
                                                      "opencode",    "Goose",    "LM Studio", "Gemini CLI"};
  return names[static_cast<std::size_t>(agent)];
}

namespace AgentNames {
// Storage for the lists below: a span must not point into a function's frame.
inline constexpr std::string_view claude[] = {"claude"}, codex[] = {"codex"}, qwen[] = {"qwen"},
                                  opencode[] = {"opencode"}, goose[] = {"goose"}, gemini[] = {"gemini"};
inline constexpr std::string_view claudeApp[] = {"com.anthropic.claudefordesktop"}, codexApp[] = {"com.openai.codex"},
                                  cursorApp[] = {"com.todesktop.230313mzl4w4u92"},
                                  vscodeApp[] = {"com.microsoft.VSCode", "com.microsoft.VSCodeInsiders"},
                                  windsurfApp[] = {"com.exafunction.windsurf"}, zedApp[] = {"dev.zed.Zed"},
                                  lmStudioApp[] = {"ai.elementlabs.lmstudio"};
}  // namespace AgentNames

// The executable names (last path component) under which the agent's
// command-line program runs; empty for agents that are only applications.
constexpr std::span<const std::string_view> processNames(AgentClient agent) {
  switch (agent) {
    case AgentClient::claudeCode: return AgentNames::claude;
    case AgentClient::codex: return AgentNames::codex;
    case AgentClient::qwenCode: return AgentNames::qwen;
    case AgentClient::opencode: return AgentNames::opencode;
    case AgentClient::goose: return AgentNames::goose;
    case AgentClient::gemini: return AgentNames::gemini;
    default: return {};
  }
}

// The bundle identifiers of the agent's desktop application, in a fixed
// order; empty for command-line agents. Codex is both.
constexpr std::span<const std::string_view> bundleIDs(AgentClient agent) {
  switch (agent) {
    case AgentClient::claudeDesktop: return AgentNames::claudeApp;
    case AgentClient::codex: return AgentNames::codexApp;
    case AgentClient::cursor: return AgentNames::cursorApp;
    case AgentClient::vscode: return AgentNames::vscodeApp;
    case AgentClient::windsurf: return AgentNames::windsurfApp;
    case AgentClient::zed: return AgentNames::zedApp;
    case AgentClient::lmStudio: return AgentNames::lmStudioApp;
    default: return {};
  }
}

}  // namespace Kestrel
