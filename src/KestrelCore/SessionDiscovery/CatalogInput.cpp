#include "KestrelCore/SessionDiscovery/CatalogInput.hpp"

#include "KestrelCore/SessionDiscovery/ConversationCatalog.hpp"
#include "KestrelProtocol/Internal/RecordCoding.hpp"

namespace Kestrel {

KESTREL_DEFINE_RECORD(ClaudeTranscriptInfo, KESTREL_FIELD(id), KESTREL_FIELD(cwd), KESTREL_FIELD(signals))
KESTREL_DEFINE_RECORD(EditorWindow, KESTREL_FIELD(client), KESTREL_FIELD(appName), KESTREL_FIELD(bundleID),
                      KESTREL_FIELD(title))
KESTREL_DEFINE_RECORD(RunningApp, KESTREL_FIELD(bundleID), KESTREL_FIELD(name), KESTREL_FIELD(pid))
KESTREL_DEFINE_RECORD(MCPAvailability, KESTREL_FIELD(clients), KESTREL_FIELD(claudeProjects))
// The host hands these over in memory, keyed by pid, so they compare but never travel as JSON.
KESTREL_DEFINE_RECORD_EQUALITY(CatalogInput, KESTREL_FIELD(now), KESTREL_FIELD(processes), KESTREL_FIELD(args),
                               KESTREL_FIELD(cwds), KESTREL_FIELD(claudeLive), KESTREL_FIELD(claudeTranscripts),
                               KESTREL_FIELD(claudeApp), KESTREL_FIELD(codex), KESTREL_FIELD(chats),
                               KESTREL_FIELD(editorWindows), KESTREL_FIELD(runningApps), KESTREL_FIELD(focus),
                               KESTREL_FIELD(mcp), KESTREL_FIELD(home))
KESTREL_DEFINE_RECORD_EQUALITY(CatalogResult, KESTREL_FIELD(sessions), KESTREL_FIELD(signals), KESTREL_FIELD(counts))

bool MCPAvailability::hasClaudeCode(std::string_view folder, std::string_view home) const {
  return clients.contains(AgentClient::claudeCode) || claudeProjects.contains(ConversationCatalog::norm(folder, home));
}

}  // namespace Kestrel
