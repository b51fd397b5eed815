/*
 * Gives three catalog input records their field coding and decides whether Claude Code can reach
 * this system's MCP server from a given folder.
 */
#include "KestrelCore/SessionDiscovery/CatalogInput.hpp"

#include "KestrelCore/SessionDiscovery/ConversationCatalog.hpp"
#include "KestrelProtocol/Internal/RecordCoding.hpp"

namespace Kestrel {

KESTREL_DEFINE_RECORD(ClaudeTranscriptInfo, KESTREL_FIELD(id), KESTREL_FIELD(cwd), KESTREL_FIELD(signals))
KESTREL_DEFINE_RECORD(EditorWindow, KESTREL_FIELD(client), KESTREL_FIELD(appName), KESTREL_FIELD(bundleID),
                      KESTREL_FIELD(title))
KESTREL_DEFINE_RECORD(RunningApp, KESTREL_FIELD(bundleID), KESTREL_FIELD(name), KESTREL_FIELD(pid))

bool MCPAvailability::hasClaudeCode(std::string_view folder, std::string_view home) const {
  // The folder is normalised against home by the catalog's own rule before the lookup, so it can
  // match the normalised claudeProjects entries.
  return clients.contains(AgentClient::claudeCode) || claudeProjects.contains(ConversationCatalog::norm(folder, home));
}

}  // namespace Kestrel
