#pragma once
// The twelve AI coding agents the system knows. Raw values are stored by the
// host and other parts of the system, so they are exactly the case names.

#include <array>
#include <string_view>

#include "KestrelProtocol/Support/EnumText.hpp"

namespace kestrel {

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

}  // namespace kestrel
