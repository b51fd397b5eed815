#pragma once
// The list of every agent conversation open on the Mac, built in one pure
// call from what the host gathered: command-line agents paired with their
// conversations, agents inside other applications, the Claude and Codex
// apps' conversations, editor windows and running agent applications.

#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "KestrelCore/Agents/AgentClient.hpp"
#include "KestrelCore/SessionDiscovery/CatalogInput.hpp"
#include "KestrelProtocol/Support/Record.hpp"

namespace Kestrel::ConversationCatalog {

// The agent and normalised folder under which command-line processes are
// counted and their conversations wait to be paired.
struct Group {
  AgentClient client = AgentClient::claudeCode;
  std::string cwd;

  KESTREL_RECORD(Group)
};

// The most conversations listed per agent app among those not live, and
// the most windows listed per agent.
inline constexpr std::size_t perAppCap = 8;
// Seven days: older app conversations are listed only while live.
inline constexpr double staleAfter = 604800;

// Statuses of a live Claude Code record that mean a turn is under way,
// compared lower-cased.
const std::set<std::string, std::less<>>& busyStatuses();

// Every folder is compared in this form: "~" expanded with `home`, empty
// and "." components dropped, ".." resolved, no trailing "/" but for "/".
std::string norm(std::string_view path, std::string_view home);

// The count tag of a command-line agent other than Claude Code and Codex:
// its raw value, but "qwen" for Qwen Code.
std::string_view cliTag(AgentClient agent);

// Xcode, JetBrains IDEs and Android Studio run agents as tools of their
// own; those are not conversations to list.
bool isIDEBundle(std::string_view bundleID);

// The conversation a "--resume" option names: "--resume=ID" or "--resume ID",
// pieces split at spaces.
std::optional<std::string> resumeSessionID(std::string_view args);

// Never fails; the same input gives the same result.
CatalogResult assemble(const CatalogInput& input);

}  // namespace Kestrel::ConversationCatalog
