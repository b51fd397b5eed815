// Claude Code's main configuration and a project's MCP file as the host reads
// them: any bytes answer yes or no, never an error. The first byte picks how
// the input is used, the rest is the file.

#include "FuzzTarget.hpp"
#include "KestrelCore/SessionDiscovery/ClaudeMCPConfig.hpp"

KESTREL_FUZZ_TARGET(ClaudeMCPConfig) {
  using namespace Kestrel;
  if (data.empty()) return;
  const bool asProject = (data[0] & 1) != 0;
  const std::string_view file = data.substr(1);
  const std::optional<std::string_view> none;
  const bool found = asProject ? ClaudeMCPConfig::hasServer("quibo", none, none, file)
                               : ClaudeMCPConfig::hasServer("quibo", file, "/Users/ann/app", none);
  if (found && file.find("quibo") == std::string_view::npos) Fuzz::fail("a server found that the file never names");
}
