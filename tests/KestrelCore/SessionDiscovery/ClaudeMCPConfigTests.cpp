/*
 * Tests ClaudeMCPConfig::hasServer, which decides whether a named server is configured, given
 * optional main config text, a working folder and project config text. Servers at the main file's
 * top level always count. Per-folder servers count only for the exact folder, not a sub-folder. A
 * broken project file is skipped. When the main text cannot be read as an object, the quoted name
 * anywhere in it counts, but an unquoted one does not.
 */
#include "KestrelCore/SessionDiscovery/ClaudeMCPConfig.hpp"

#include <gtest/gtest.h>

#include "KestrelProtocol/Support/Files.hpp"
#include "TestSupport/TestPaths.hpp"

namespace Kestrel::ClaudeMCPConfigTests {
namespace {

std::string fixture(std::string_view name) {
  const std::string path = "KestrelCore/SessionDiscovery/fixtures/" + std::string(name);
  return Files::readRegular(TestSupport::testsFile(path), 1 << 20, false).value();
}

TEST(ClaudeMCPConfig, FindsTheServer) {
  const std::string main = fixture("claude-main-config.json");
  const std::string project = fixture("project.mcp.json");
  // A shared empty value for the optional columns of the table.
  const std::optional<std::string_view> none;
  const struct {
    const char* what;
    std::string_view server;
    std::optional<std::string_view> claudeJSON, cwd, projectJSON;
    bool found;
  } cases[] = {
      {"project file only", "quibo", none, none, project, true},
      {"main file's own servers", "github", main, none, none, true},
      {"main file under the exact folder", "quibo", main, "/Users/ann/Projects/Shop", none, true},
      {"main file under a sub-folder", "quibo", main, "/Users/ann/Projects/Shop/ios", none, false},
      {"main file under another folder", "quibo", main, "/Users/ann/Projects/Blog", none, false},
      {"main file without a folder", "quibo", main, none, none, false},
      {"broken project file skipped", "github", main, none, "{\"mcpServers\":", true},
      {"half-written main file naming it", "quibo", R"({"mcpServers": {"quibo": {"comm)", none, none, true},
      {"half-written main file, name unquoted", "quibo", R"({"x": quibo)", none, none, false},
      {"main file an array", "quibo", R"(["quibo"])", none, none, true},
      {"invalid UTF-8 around the name", "quibo", "\xff\"quibo\"\xfe", none, none, true},
      {"nothing given", "quibo", none, none, none, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ClaudeMCPConfig::hasServer(c.server, c.claudeJSON, c.cwd, c.projectJSON), c.found) << c.what;
  }
}

}  // namespace
}  // namespace Kestrel::ClaudeMCPConfigTests
