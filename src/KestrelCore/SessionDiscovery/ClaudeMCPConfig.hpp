#pragma once
// Whether Claude Code has an MCP server configured, from the project's own
// MCP file and Claude Code's main configuration file (bytes the host read).

#include <optional>
#include <string_view>

namespace Kestrel::ClaudeMCPConfig {

// The project file first; then the main file's own "mcpServers" and those
// under "projects" for exactly `cwd`. A main file that is not a JSON object
// (half written, say) is searched for the quoted server name instead.
bool hasServer(std::string_view server, std::optional<std::string_view> claudeJSON, std::optional<std::string_view> cwd,
               std::optional<std::string_view> projectMCPJSON);

}  // namespace Kestrel::ClaudeMCPConfig
