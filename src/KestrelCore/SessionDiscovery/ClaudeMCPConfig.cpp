/*
 * Checks, in order, the project's MCP file, the main file's top-level "mcpServers" and its
 * "projects" entry keyed by `cwd`; the first hit returns true. A bad project file is skipped, and
 * a main file that is not a JSON object falls back to a text search.
 */
#include "KestrelCore/SessionDiscovery/ClaudeMCPConfig.hpp"

#include <string>

#include <nlohmann/json.hpp>

#include "KestrelProtocol/Support/CodingError.hpp"
#include "KestrelProtocol/Support/UnicodeText.hpp"
#include "KestrelProtocol/Support/UntypedJSON.hpp"

namespace Kestrel::ClaudeMCPConfig {
namespace {

std::optional<nlohmann::json> configJSON(std::string_view bytes) {
  try {
    return UntypedJSON::parse(bytes);
  } catch (const DecodingError&) {
    return std::nullopt;
  }
}

// Only the key's presence under an object "mcpServers" counts; the server's own settings are not
// examined.
bool holdsServer(const nlohmann::json& value, std::string_view server) {
  if (!value.is_object()) return false;
  const auto servers = value.find("mcpServers");
  return servers != value.end() && servers->is_object() && servers->contains(server);
}

}  // namespace

bool hasServer(std::string_view server, std::optional<std::string_view> claudeJSON, std::optional<std::string_view> cwd,
               std::optional<std::string_view> projectMCPJSON) {
  if (projectMCPJSON) {
    if (const auto project = configJSON(*projectMCPJSON); project && holdsServer(*project, server)) return true;
  }
  if (!claudeJSON) return false;
  const auto main = configJSON(*claudeJSON);
  // The quoted name may match anywhere, so it also counts when it appears under another folder or
  // as any string value.
  if (!main || !main->is_object()) {
    std::string quoted = "\"";
    quoted.append(server);
    quoted += '"';
    return UnicodeText::scrubbedUTF8(*claudeJSON).find(quoted) != std::string::npos;
  }
  if (holdsServer(*main, server)) return true;
  if (!cwd) return false;
  const auto projects = main->find("projects");
  if (projects == main->end() || !projects->is_object()) return false;
  const auto project = projects->find(*cwd);
  return project != projects->end() && holdsServer(*project, server);
}

}  // namespace Kestrel::ClaudeMCPConfig
