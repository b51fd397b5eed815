// The process tools' outputs the host hands in (process rows, argument
// lines, ps and lsof -F listings), read by every parser and matched to
// agents: any text gives rows, never an error, and what the rows hold keeps
// the parsers' promises.

#include <set>

#include "FuzzTarget.hpp"
#include "KestrelCore/Agents/AgentProcessMatcher.hpp"
#include "KestrelCore/Agents/ProcessTable.hpp"
#include "KestrelCore/Agents/SessionPaths.hpp"
#include "KestrelCore/Agents/SessionResolver.hpp"
#include "KestrelCore/SessionDiscovery/SessionDiscovery.hpp"
#include "KestrelProtocol/Support/PathText.hpp"

KESTREL_FUZZ_TARGET(ProcessListing) {
  using namespace Kestrel;
  const auto args = ProcessTable::parseArgs(data);
  for (const ProcessRow& row : ProcessTable::parse(data)) {
    if (row.name != PathText::lastComponent(row.path)) Fuzz::fail("a row's name is not its path's last part");
    if (row.path.starts_with(' ') || row.path.ends_with('\t')) Fuzz::fail("a path keeps its outer blanks");
    if (row.tty == "??" || row.tty == "-") Fuzz::fail("a placeholder terminal was kept");
    const auto found = args.find(row.pid);
    const std::optional<std::string_view> line =
        found == args.end() ? std::nullopt : std::optional<std::string_view>(found->second);
    if (const auto client = AgentProcessMatcher::client(row, line)) {
      if (AgentProcessMatcher::isInteractive(row, *client, line) && !row.tty) Fuzz::fail("interactive without a terminal");
    }
  }
  for (const auto& [pid, line] : args) {
    if (line.empty()) Fuzz::fail("an empty argument line");
  }
  for (const auto& entry : SessionResolver::parsePS(data)) {
    if (entry.name.find('/') != std::string::npos && entry.name != "/") Fuzz::fail("a command name keeps a slash");
  }
  const auto cwds = SessionResolver::parseLsofCwd(data);
  std::set<std::string> ids;
  for (const AgentSession& session : SessionDiscovery::sessions(SessionResolver::parsePS(data), cwds)) {
    if (!ids.insert(session.id).second) Fuzz::fail("one process gave two sessions");
    if (!session.hostBundleID && session.hostApp != "Terminal") Fuzz::fail("a host without its bundle identifier");
  }
}
