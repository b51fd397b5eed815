#pragma once
// An open agent conversation with only what every session must have, for
// tests that list, rank or deliver to sessions.

#include <optional>
#include <string>

#include "KestrelCore/Agents/AgentSession.hpp"

namespace Kestrel::TestSupport {

inline AgentSession sampleSession(std::string id, AgentClient client = AgentClient::codex,
                                  std::optional<std::string> folder = std::nullopt) {
  AgentSession session;
  session.id = std::move(id);
  session.client = client;
  session.hostApp = "Terminal";
  session.workingDirectory = std::move(folder);
  return session;
}

}  // namespace Kestrel::TestSupport
