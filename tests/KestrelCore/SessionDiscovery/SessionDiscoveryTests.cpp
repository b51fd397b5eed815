/*
 * Tests SessionDiscovery::sessions, which takes a process table of rows (pid, parent pid, name)
 * and a map from pid to working directory, and yields one AgentSession per outermost agent
 * process, with the host application found by walking up its parents. Helpers reduce each session
 * to its id, host name and bundle id, and build long parent chains to find how far the walk
 * reaches. The host table is checked for repeated process names, and branch for how it reads a git
 * HEAD file.
 */
#include "KestrelCore/SessionDiscovery/SessionDiscovery.hpp"

#include <gtest/gtest.h>

#include <set>

namespace Kestrel::SessionDiscoveryTests {
namespace {

using Row = SessionResolver::ProcessEntry;

// The only session fields the table test compares; the defaulted == compares all three.
struct Found {
  std::string id;
  std::string hostApp;
  std::optional<std::string> bundleID;

  bool operator==(const Found&) const = default;
};

// Lets gtest print a Found in failure messages; a missing bundle id prints as "-".
void PrintTo(const Found& f, std::ostream* out) { *out << f.id << " in " << f.hostApp << " " << f.bundleID.value_or("-"); }

// Runs discovery with an empty directory map, so only process rows decide the result.
std::vector<Found> found(const std::vector<Row>& ps) {
  std::vector<Found> result;
  for (const AgentSession& s : SessionDiscovery::sessions(ps, {})) result.push_back({s.id, s.hostApp, s.hostBundleID});
  return result;
}

// A chain whose agent process at the end has `depth` ancestors below `top`:
// pid 1 is `top`, pids 2 to depth are "zsh" and depth + 1 is "claude".
std::vector<Row> chain(int depth, std::string top) {
  // For example, chain(12, "Terminal") gives pid 1 "Terminal", pids 2 to 12 "zsh" and pid 13
  // "claude", which has 12 ancestors.
  std::vector<Row> ps = {{1, 0, std::move(top)}};
  for (int pid = 2; pid <= depth; ++pid) ps.push_back({pid, pid - 1, "zsh"});
  ps.push_back({depth + 1, depth, "claude"});
  return ps;
}

TEST(SessionDiscovery, FindsOutermostAgentProcessesAndTheirHosts) {
  const std::string vscode(SessionDiscovery::vscodeBundleID), warp(SessionDiscovery::warpBundleID);
  const struct {
    const char* what;
    std::vector<Row> ps;
    std::vector<Found> expected;
  } cases[] = {
      {"nested claude under claude under claude: only the outermost",
       {{10, 1, "Terminal"}, {11, 10, "claude"}, {12, 11, "claude"}, {13, 12, "claude"}},
       {{"claudeCode:11", "Terminal", std::string(SessionDiscovery::terminalBundleID)}}},
      {"a runtime parent does not hide the agent",
       {{20, 1, "node"}, {21, 20, "claude"}},
       {{"claudeCode:21", "Terminal", std::nullopt}}},
      {"a repeated pid gives one session",
       {{30, 5, "codex"}, {30, 5, "codex"}},
       {{"codex:30", "Terminal", std::nullopt}}},
      {"an editor's integrated terminal",
       {{40, 1, "Code Helper (Plugin)"}, {41, 40, "zsh"}, {42, 41, "gemini"}},
       {{"gemini:42", "VS Code", vscode}}},
      {"Warp's helper",
       {{50, 1, "stable"}, {51, 50, "goose"}},
       {{"goose:51", "Warp", warp}}},
      {"names compare exactly: Claude is a host, not an agent",
       {{60, 1, "Claude"}, {61, 60, "Claude"}, {62, 60, "claude"}},
       {{"claudeCode:62", "Claude", std::string(SessionDiscovery::claudeBundleID)}}},
      {"another agent's parent does not hide it",
       {{70, 1, "claude"}, {71, 70, "codex"}},
       {{"claudeCode:70", "Terminal", std::nullopt}, {"codex:71", "Terminal", std::nullopt}}},
      {"a cycle of parents ends the search",
       {{80, 81, "zsh"}, {81, 80, "zsh"}, {82, 80, "qwen"}},
       {{"qwenCode:82", "Terminal", std::nullopt}}},
      {"the first row of a repeated pid stands for it",
       {{90, 1, "iTerm2"}, {90, 2, "Terminal"}, {91, 90, "opencode"}},
       {{"opencode:91", "iTerm", std::string(SessionDiscovery::itermBundleID)}}},
      {"the 12th ancestor is compared", chain(12, "Terminal"),
       {{"claudeCode:13", "Terminal", std::string(SessionDiscovery::terminalBundleID)}}},
      {"the 13th is not", chain(13, "Terminal"), {{"claudeCode:14", "Terminal", std::nullopt}}},
      {"nothing", {}, {}},
  };
  // Where no known host is reached, as under node, under another agent, or past the 12th ancestor,
  // the session still names "Terminal" but carries no bundle id.
  for (const auto& c : cases) EXPECT_EQ(found(c.ps), c.expected) << c.what;
}

TEST(SessionDiscovery, SessionCarriesFolderAndOpensTheApplication) {
  const std::vector<Row> ps = {{7, 1, "ghostty"}, {8, 7, "claude"}, {9, 7, "codex"}};
  // Only pid 8 has a working directory, so the codex session at pid 9 gets none.
  const auto sessions = SessionDiscovery::sessions(ps, {{8, "/Users/ann/app"}});
  ASSERT_EQ(sessions.size(), 2u);
  EXPECT_EQ(sessions[0].client, AgentClient::claudeCode);
  EXPECT_EQ(sessions[0].workingDirectory, "/Users/ann/app");
  EXPECT_EQ(sessions[0].hostBundleID, std::string(SessionDiscovery::ghosttyBundleID));
  EXPECT_EQ(sessions[0].opener, ConversationOpener::app());
  // Sessions found from the process table carry no process id and no MCP flag.
  EXPECT_FALSE(sessions[0].processID);
  EXPECT_FALSE(sessions[0].hasMCP);
  EXPECT_FALSE(sessions[1].workingDirectory);
}

TEST(SessionDiscovery, HostTableNamesEachProcessOnce) {
  std::set<std::string_view> processes;
  // insert returns false as its second value for a name already in the set, so a repeated process
  // name fails and is printed.
  for (const auto& host : SessionDiscovery::hosts) EXPECT_TRUE(processes.insert(host.process).second) << host.process;
}

TEST(SessionDiscovery, BranchFromHEAD) {
  const struct {
    std::string_view head;
    std::optional<std::string> branch;
  } cases[] = {
      {"ref: refs/heads/feature/login\n", "feature/login"},
      {"\u00a0 ref: refs/heads/main \u2029", "main"},  // White_Space, not only ASCII blanks
      {"ref: refs/heads/", ""},
      {"ref: refs/heads/\n", ""},
      {"9fceb02d0ae598e95dc970b74767f19372d61af8\n", std::nullopt},
      {"ref: refs/tags/v1\n", std::nullopt},
      {"", std::nullopt},
  };
  // Only text that reads "ref: refs/heads/" after trimming Unicode white space gives a branch. A
  // detached hash, a tag ref or empty text gives none, and a bare prefix gives the empty name.
  for (const auto& c : cases) EXPECT_EQ(SessionDiscovery::branch(c.head), c.branch) << c.head;
}

}  // namespace
}  // namespace Kestrel::SessionDiscoveryTests
