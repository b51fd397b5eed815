#pragma once
// A plain ordering of sessions for a project, and the two process-tool
// outputs that feed it: the process list (pid, parent pid, command) and the
// working folders of processes in lsof's field format ("p123", "fcwd",
// "n/Users/me/app").

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "KestrelCore/Agents/AgentSession.hpp"
#include "KestrelProtocol/Support/Date.hpp"

namespace Kestrel::SessionResolver {

// Highest score first, equal scores by id. The score adds 100 for the
// pinned session; 40 for a working folder equal to the project root, 25
// for one inside it or containing it, 10 for one with the same last
// component; 8 for a window title naming the root's last component; 20
// less a point per minute since the session last had focus; 2 for a
// session that reaches the MCP server.
std::vector<AgentSession> rank(std::vector<AgentSession> sessions, std::optional<std::string_view> projectRoot,
                               std::optional<std::string_view> pinnedSessionID);
// The same at a given time, with "~" standing for `home`.
std::vector<AgentSession> rank(std::vector<AgentSession> sessions, std::optional<std::string_view> projectRoot,
                               std::optional<std::string_view> pinnedSessionID, Date now, std::string_view home);

struct ProcessEntry {
  std::int64_t pid = 0;
  std::int64_t ppid = 0;
  std::string name;  // the command's last path component

  bool operator==(const ProcessEntry&) const = default;
};

// Lines of pid, parent pid and command; lines whose first two fields are
// not numbers, or that have no command, are skipped.
std::vector<ProcessEntry> parsePS(std::string_view text);
// From process id to working folder; an "n" line belongs to the process of
// the "p" line before it, and a later one replaces an earlier one.
std::map<std::int64_t, std::string> parseLsofCwd(std::string_view text);

}  // namespace Kestrel::SessionResolver
