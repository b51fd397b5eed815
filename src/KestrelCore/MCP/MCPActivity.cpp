/*
 * Maps a free-form MCP client name to one fixed agent-family word by scanning fragment rows in
 * order, so that activity reports carry only known words.
 */
#include "KestrelCore/MCP/MCPActivity.hpp"

#include <array>
#include <utility>

#include "KestrelProtocol/Support/UnicodeText.hpp"

namespace Kestrel {

std::string MCPActivity::clientWord(std::string_view clientName) {
  // Order matters: "claude code" must be tried before the bare "claude".
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 18> rows{{
      {"claude-code", "claude_code"},
      {"claude code", "claude_code"},
      {"claude-ai", "claude_desktop"},
      {"claude desktop", "claude_desktop"},
      {"claude", "claude_desktop"},
      {"codex", "codex"},
      {"cursor", "cursor"},
      {"visual studio code", "vscode"},
      {"vscode", "vscode"},
      {"vs code", "vscode"},
      {"windsurf", "windsurf"},
      {"zed", "zed"},
      {"qwen", "qwen_code"},
      {"opencode", "opencode"},
      {"goose", "goose"},
      {"lm studio", "lm_studio"},
      {"lmstudio", "lm_studio"},
      {"gemini", "gemini"},
  }};
  // Lower-casing first lets "Claude Code" match the "claude code" row, and "Cursor 1.2" match the
  // "cursor" row.
  const std::string lowered = UnicodeText::lowercased(clientName);
  for (const auto& [fragment, word] : rows) {
    if (lowered.find(fragment) != std::string::npos) return std::string(word);
  }
  // No fragment matched, which includes an empty name, so the catch-all word is returned.
  return "other";
}

}  // namespace Kestrel
