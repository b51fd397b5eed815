#pragma once
// One open conversation of one agent: which agent, in which application and
// folder, how to bring it to the front, and what identifies it. The host
// stores and exchanges sessions as JSON and shows them to a phone as a
// Destination.

#include <cstdint>
#include <optional>
#include <string>

#include "KestrelCore/Agents/AgentClient.hpp"
#include "KestrelCore/Agents/ConversationOpener.hpp"
#include "KestrelProtocol/Support/Date.hpp"
#include "KestrelProtocol/Support/Record.hpp"
#include "KestrelProtocol/Wire/Destination.hpp"

namespace Kestrel {

struct AgentSession {
  std::string id;  // unique within one list of sessions
  AgentClient client = AgentClient::claudeCode;
  std::string hostApp;  // the terminal, editor or agent application showing it
  std::optional<std::string> hostBundleID;
  std::optional<std::string> workingDirectory;  // absolute
  std::optional<std::string> windowTitle;       // of the host window the session was read from
  std::optional<std::string> tabHint;           // tells tabs of one host apart
  std::optional<Date> lastFocused;
  bool hasMCP = false;  // the agent reaches this system's MCP server (here)
  // An opener that does not read (a newer kind, say) reads as activating
  // the application, which always works.
  ConversationOpener opener;
  std::optional<std::string> tty;
  std::optional<std::int64_t> processID;
  std::optional<std::string> conversationID;  // the agent's own
  std::optional<std::string> folderName;      // read from an editor window's title
  std::optional<std::string> conversationTitle;

  // The working folder's last component (a trailing "/" ignored), else the
  // folder name.
  std::optional<std::string> projectName() const;
  // The phone's view: the agent's name, this id, and as detail the project
  // and the host with its tab hint, joined with " · ".
  Destination destination() const;

  KESTREL_RECORD(AgentSession)
};

}  // namespace Kestrel
