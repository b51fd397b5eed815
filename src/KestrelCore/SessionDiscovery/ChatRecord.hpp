#pragma once
// One chat of Gemini CLI or Qwen Code, as read from its chat log.

#include <optional>
#include <string>

#include "KestrelCore/Agents/AgentClient.hpp"
#include "KestrelProtocol/Support/Date.hpp"
#include "KestrelProtocol/Support/Record.hpp"

namespace Kestrel {

struct ChatRecord {
  AgentClient client = AgentClient::gemini;
  std::optional<std::string> id;  // the chat's session id
  std::optional<std::string> title;
  std::optional<std::string> cwd;
  std::optional<std::string> projectHash;  // of the project folder, as the agent recorded it
  std::optional<Date> startedAt;
  std::optional<Date> lastActivity;

  KESTREL_RECORD(ChatRecord)
};

}  // namespace Kestrel
