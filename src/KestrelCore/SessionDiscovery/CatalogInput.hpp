#pragma once
// Everything the host gathers for one listing of open agent conversations,
// and what the listing gives back. The catalog reads no files and asks the
// system nothing: every fact comes in here.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "KestrelCore/Agents/AgentClient.hpp"
#include "KestrelCore/Agents/AgentSession.hpp"
#include "KestrelCore/Agents/ProcessRow.hpp"
#include "KestrelCore/Agents/SessionSignals.hpp"
#include "KestrelCore/SessionDiscovery/ChatRecord.hpp"
#include "KestrelCore/SessionDiscovery/ClaudeAppSession.hpp"
#include "KestrelCore/SessionDiscovery/CodexThread.hpp"
#include "KestrelProtocol/Support/Date.hpp"
#include "KestrelProtocol/Support/Record.hpp"

namespace Kestrel {

// A Claude Code transcript with the folder it ran in.
struct ClaudeTranscriptInfo {
  std::string id;
  std::string cwd;
  SessionSignals signals;

  KESTREL_RECORD(ClaudeTranscriptInfo)
};

// An open window of an agent's editor.
struct EditorWindow {
  AgentClient client = AgentClient::cursor;
  std::string appName;
  std::string bundleID;
  std::string title;  // as the system reports it

  KESTREL_RECORD(EditorWindow)
};

struct RunningApp {
  std::string bundleID;
  std::string name;
  std::optional<std::int64_t> pid;  // without one it is never found above a process

  KESTREL_RECORD(RunningApp)
};

// Where this system's MCP server is configured. Sets compare as sets, which
// the record coding has no form for; they are compared whole.
struct MCPAvailability {
  std::set<AgentClient> clients;           // agents whose configuration holds the server
  std::set<std::string> claudeProjects;    // folders with a project-level Claude Code entry, normalised

  // Claude Code reaches the server everywhere once its own configuration
  // holds it, else in the folders of its project entries.
  bool hasClaudeCode(std::string_view folder, std::string_view home) const;

  bool operator==(const MCPAvailability&) const = default;
};

struct CatalogInput {
  Date now;  // app conversations' age is measured from it
  std::vector<ProcessRow> processes;
  std::map<std::int64_t, std::string> args;  // argument lines by pid
  std::map<std::int64_t, std::string> cwds;  // working folders by pid
  std::map<std::int64_t, ClaudeLiveSession> claudeLive;  // by the pid running the session
  std::vector<ClaudeTranscriptInfo> claudeTranscripts;
  std::vector<ClaudeAppSession> claudeApp;
  std::vector<CodexThread> codex;  // every kind; a thread may come more than once
  std::vector<ChatRecord> chats;
  std::vector<EditorWindow> editorWindows;
  std::vector<RunningApp> runningApps;
  std::map<std::string, Date> focus;  // when each bundle id last had the focus
  MCPAvailability mcp;
  std::string home;  // the user's home folder, which a leading "~" in a folder stands for
};

struct CatalogResult {
  std::vector<AgentSession> sessions;               // in the order they were listed; ids unique
  std::map<std::string, SessionSignals> signals;    // by session id, for the sources that have them
  std::map<std::string, std::int64_t> counts;       // sessions listed per source tag
};

}  // namespace Kestrel
