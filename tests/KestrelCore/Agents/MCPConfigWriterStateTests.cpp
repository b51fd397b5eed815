/*
 * Tests how MCPConfigWriter reads and edits agents' MCP configuration. It sorts the server's entry
 * into missing, matches or different, spots entries that point at an old bridge binary and repairs
 * them, and merges or removes the entry in JSON or TOML while keeping other content. It also gives
 * a Claude Code remove command, adds and removes Claude permission rules, and builds per-agent
 * previews. A single writer, with name, HTTP URL and bridge path, serves all tests. Each client's
 * plan sets the file format: a JSON key, TOML, or a command with no file. Expected texts come from
 * golden files.
 */
#include "KestrelCore/Agents/MCPConfigWriter.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "KestrelCore/MCP/ToolCatalogue.hpp"
#include "KestrelProtocol/Support/CodingError.hpp"
#include "KestrelProtocol/Support/UntypedJSON.hpp"
#include "TestSupport/TestPaths.hpp"

namespace Kestrel::MCPConfigWriterStateTests {
namespace {

using State = MCPConfigWriter::EntryState;
using Error = MCPConfigWriter::ConfigError;

// Arguments are the server name, the HTTP URL and the installed bridge path; the repair test swaps
// only the path.
const MCPConfigWriter writer{"quibo", "http://127.0.0.1:47821/mcp", "/Users/a/.quibo/bin/quibo-mcp"};

// value() throws for a client without a plan, so this is used only for clients that have one.
MCPConfigPlan planOf(AgentClient client) { return writer.plan(client).value(); }

std::string golden(const std::string& name) {
  // Read in binary so line endings are compared byte for byte.
  std::ifstream in(TestSupport::testsFile("KestrelCore/Agents/golden/" + name), std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Members of an untyped document other than the server's entry.
nlohmann::json withoutEntry(std::string_view text, const MCPConfigPlan& plan) {
  // Comments are stripped first so JSONC parses. The entry is erased only when the servers member
  // exists, leaving every other member to compare.
  nlohmann::json root = UntypedJSON::parse(MCPConfigWriter::stripJSONComments(text));
  if (root.contains(plan.format.key)) root[plan.format.key].erase("quibo");
  return root;
}

const std::string jsonc = golden("jsonc-config.json");

TEST(MCPConfigWriterState, EntryStateReadsEachForm) {
  const MCPConfigPlan claude = planOf(AgentClient::claudeDesktop), codex = planOf(AgentClient::codex);
  const std::string stdio = R"({"args":[],"command":"/Users/a/.quibo/bin/quibo-mcp"})";
  const struct {
    MCPConfigPlan plan;
    std::optional<std::string> data;
    State state;
  } cases[] = {
      {claude, std::nullopt, State::missing},
      {claude, "", State::missing},
      {claude, "{}", State::missing},
      {claude, "// only a comment\n", State::missing},
      {claude, "{\"mcpServers\":{}}", State::missing},
      {claude, "{\"mcpServers\":{\"other\":{}}}", State::missing},
      {claude, "{\"mcpServers\":[{\"quibo\":" + stdio + "}]}", State::missing},
      {claude, "{\"mcpServers\":{\"quibo\":" + stdio + "}}\xff", State::missing},
      {claude, "{\"mcpServers\":{\"quibo\":", State::missing},
      {claude, jsonc, State::matches},
      {claude, R"({"mcpServers": {"quibo": {"command" : "/Users/a/.quibo/bin/quibo-mcp",  "args": [ ]}}})",
       State::matches},
      {claude, R"({"mcpServers":{"quibo":{"args":[],"command":"/Users/a/.quibo/bin/quibo-mcp","env":{}}}})",
       State::different},
      {claude, R"({"mcpServers":{"quibo":"/Users/a/.quibo/bin/quibo-mcp"}})", State::different},
      {claude, R"({"mcpServers":{"quibo":null}})", State::different},
      {planOf(AgentClient::cursor), R"({"mcpServers":{"quibo":{"url":"http://127.0.0.1:47821/mcp"}}})",
       State::matches},
      {planOf(AgentClient::claudeCode), "{\"mcpServers\":{\"quibo\":" + stdio + "}}", State::missing},
      {codex, "[mcp_servers.quibo]\ncommand = \"/Users/a/.quibo/bin/quibo-mcp\"\nargs = []\n", State::matches},
      {codex, "[mcp_servers.quibo]\ncommand = \"/old/quibo-mcp\"\n[other]\nx = \"/Users/a/.quibo/bin/quibo-mcp\"\n",
       State::different},
      {codex, "# [mcp_servers.quibo]\ncommand = \"/Users/a/.quibo/bin/quibo-mcp\"\n", State::matches},
      {codex, "[mcp_servers.other]\n", State::missing},
  };
  // An unreadable document counts as missing rather than failing: a trailing invalid byte,
  // truncated JSON, or servers stored as an array. A match ignores whitespace and key order, but
  // an extra "env" member, a plain string or null makes it different. Cursor's entry is URL-based.
  // Claude Code is configured by command, so a file entry reads as missing.
  for (const auto& c : cases) {
    EXPECT_EQ(writer.entryState(c.data, c.plan), c.state) << c.data.value_or("(none)");
  }
}

TEST(MCPConfigWriterState, StaleBridgeEntries) {
  const MCPConfigPlan claude = planOf(AgentClient::claudeDesktop), codex = planOf(AgentClient::codex);
  const MCPConfigPlan opencode = planOf(AgentClient::opencode);
  const struct {
    MCPConfigPlan plan;
    std::string data;
    bool stale;
  } cases[] = {
      {claude, R"({"mcpServers":{"quibo":{"command":"/Users/a/old/.quibo/bin/quibo-mcp"}}})", true},
      {claude, R"({"mcpServers":{"quibo":{"command":"/Users/a/.quibo/bin/quibo-mcp"}}})", false},
      {claude, R"({"mcpServers":{"quibo":{"command":"/usr/local/bin/other-server"}}})", false},
      {claude, R"({"mcpServers":{"quibo":"/old/quibo-mcp"}})", false},
      {opencode, R"({"mcp":{"quibo":{"command":["/old/quibo-mcp","x"]}}})", true},
      {opencode, R"({"mcp":{"quibo":{"command":[]}}})", false},
      {opencode, R"({"mcp":{"quibo":{"command":["/old/quibo-mcp",3]}}})", false},
      {planOf(AgentClient::cursor), R"({"mcpServers":{"quibo":{"command":"/old/quibo-mcp"}}})", false},
      {planOf(AgentClient::claudeCode), R"({"mcpServers":{"quibo":{"command":"/old/quibo-mcp"}}})", false},
      {codex, "[mcp_servers.quibo]\n  commander = \"/old/quibo-mcp\" # \"x\"\ncommand = \"/a\"\n", true},
      {codex, "[mcp_servers.quibo]\ncommand = \"/old/quibo-mcp\n", true},
      {codex, "[mcp_servers.quibo]\ncommand = /old/quibo-mcp\n", false},
      {codex, "[mcp_servers.quibo]\nargs = []\n[other]\ncommand = \"/old/quibo-mcp\"\n", false},
      {codex, "[mcp_servers.quibo]\ncommand = \"/old/quibo-mcp\"\n\xff", false},
      // A sub-table's command is not the server's.
      {codex, "[mcp_servers.quibo.env]\ncommand = \"/old/quibo-mcp\"\n", false},
      {codex, "mcp_servers.quibo.env.command = \"/old/quibo-mcp\"\n", false},
      {codex, "mcp_servers.quibo.command = \"/old/quibo-mcp\"\n", true},
      // Nor is a server the writer cannot rewrite stale: repair could not mend it.
      {codex, "[[mcp_servers.quibo]]\ncommand = \"/old/quibo-mcp\"\n", false},
  };
  // Stale means a command naming a bridge binary other than the installed one. A string-form
  // entry, an empty or non-string command array, a URL or command plan, an unquoted value, an
  // unreadable file, a sub-table's command and an array of tables are never stale.
  for (const auto& c : cases) EXPECT_EQ(writer.isStaleBridgeEntry(c.data, c.plan), c.stale) << c.data;
  EXPECT_FALSE(writer.isStaleBridgeEntry(std::nullopt, claude));
  // With nothing stale, or no file at all, repaired has nothing to return.
  EXPECT_EQ(writer.repaired(cases[2].data, claude), std::nullopt);
  EXPECT_EQ(writer.repaired(std::nullopt, claude), std::nullopt);
}

TEST(MCPConfigWriterState, MergeThenRemoveRoundTripsEveryFilePlan) {
  for (AgentClient client : allCases<AgentClient>()) {
    const std::optional<MCPConfigPlan> plan = writer.plan(client);
    // Command plans have no file to merge into.
    if (!plan || plan->format.kind == MCPConfigPlan::Format::Kind::command) continue;
    const bool toml = plan->format.kind == MCPConfigPlan::Format::Kind::toml;
    const std::string populated =
        toml ? "model = \"o3\"\n\n[mcp_servers.other]\ncommand = \"x\"\n\n[profiles.a]\nb = 1\n"
             : "{\"theme\": \"dark\", \"" + plan->format.key + "\": {\"other\": {\"url\": \"http://x/\"}}}";
    // Each file plan is tried with no file, an empty file and one with other content.
    for (const std::optional<std::string>& before : {std::optional<std::string>(), std::optional<std::string>(""),
                                                     std::optional<std::string>(populated)}) {
      const std::string merged = toml ? writer.mergeTOML(before, *plan) : writer.mergeJSON(before, *plan);
      EXPECT_EQ(writer.entryState(merged, *plan), State::matches) << rawValue(client);
      EXPECT_FALSE(writer.isStaleBridgeEntry(merged, *plan));
      const std::optional<std::string> removed =
          toml ? writer.removeTOML(merged, *plan) : writer.removeJSON(merged, *plan);
      ASSERT_TRUE(removed) << rawValue(client);
      EXPECT_EQ(writer.entryState(removed, *plan), State::missing);
      if (toml) {
        // TOML removal gives back the exact text from before the merge, with a missing file
        // becoming "". A second removal returns nullopt, meaning nothing left to change.
        EXPECT_EQ(*removed, before.value_or("")) << "toml";
        EXPECT_EQ(writer.removeTOML(removed, *plan), std::nullopt);
      } else {
        // Every other member stays; the emptied list of servers stays as {}.
        nlohmann::json expected = withoutEntry(before && !before->empty() ? *before : "{}", *plan);
        if (!expected.contains(plan->format.key)) expected[plan->format.key] = nlohmann::json::object();
        EXPECT_EQ(UntypedJSON::parse(*removed), expected) << rawValue(client);
        EXPECT_EQ(writer.removeJSON(removed, *plan), std::nullopt);
      }
    }
  }
}

TEST(MCPConfigWriterState, RepairPointsAnOldBridgeAtTheInstalledOne) {
  const MCPConfigPlan claude = planOf(AgentClient::claudeDesktop), codex = planOf(AgentClient::codex);
  // Writes entries for the bridge at the old path, so the current writer sees them as different
  // and stale.
  const MCPConfigWriter old{"quibo", writer.httpURL, "/Users/a/old/.quibo/bin/quibo-mcp"};
  for (const MCPConfigPlan& plan : {claude, codex, planOf(AgentClient::opencode)}) {
    const std::string before = plan.format.kind == MCPConfigPlan::Format::Kind::toml
                                   ? old.mergeTOML("a = 1\n\n[other]\nb = 2\n", plan)
                                   : old.mergeJSON(R"({"keep": [1, "/x"]})", plan);
    EXPECT_EQ(writer.entryState(before, plan), State::different);
    ASSERT_TRUE(writer.isStaleBridgeEntry(before, plan));
    const std::optional<std::string> fixed = writer.repaired(before, plan);
    ASSERT_TRUE(fixed);
    EXPECT_EQ(writer.entryState(fixed, plan), State::matches);
    // After one repair the entry matches and nothing more is stale.
    EXPECT_EQ(writer.repaired(fixed, plan), std::nullopt);
  }
  // The only stale mention of the table stands in a comment, above a root
  // key naming the old bridge: one repair adds the real table, then rests.
  const std::string commented = "# was [mcp_servers.quibo]\ncommand = \"/old/quibo-mcp\"\n";
  ASSERT_TRUE(writer.isStaleBridgeEntry(commented, codex));
  const std::optional<std::string> fixed = writer.repaired(commented, codex);
  ASSERT_TRUE(fixed);
  // The repair appends a blank line and the writer's TOML table, the form a merge writes.
  EXPECT_EQ(*fixed, commented + "\n" + writer.tomlSection());
  EXPECT_EQ(writer.repaired(fixed, codex), std::nullopt);
}

TEST(MCPConfigWriterState, RemoveTOMLCutsOnlyTheTableAndItsBlankLines) {
  const MCPConfigPlan codex = planOf(AgentClient::codex);
  const struct {
    std::string text;
    std::optional<std::string> result;
  } cases[] = {
      {"a = 1\n\n[mcp_servers.quibo]\ncommand = \"x\"\nargs = []\n\n[other]\nb = 2\n", "a = 1\n\n[other]\nb = 2\n"},
      {"a = 1\n\n[mcp_servers.quibo]\ncommand = \"x\"\nargs = []\n", "a = 1\n"},
      // Only the blank line a merge writes goes with the table.
      {"\n\n\n[mcp_servers.quibo]\nargs = []\n", "\n\n"},
      {"a = 1\n\n\n\n[mcp_servers.quibo]\nargs = []\n", "a = 1\n\n\n"},
      {"[mcp_servers.quibo]\nargs = []\n", ""},
      {"a = 1\r\n\r\n[mcp_servers.quibo]\r\ncommand = \"x\"\r\n\r\n[other]\r\nb = 2\r\n",
       "a = 1\r\n\r\n[other]\r\nb = 2\r\n"},
      {"a = 1\r\n\r\n[mcp_servers.quibo]\r\nargs = []\r\n", "a = 1\r\n"},
      {"  [mcp_servers.quibo]\nargs = []\n", ""},
      {"a = 1\n\n  [mcp_servers.quibo]\nargs = []\n\n  [other]\n", "a = 1\n\n  [other]\n"},
      {"[other]\nb = 2\n", std::nullopt},
      {"", std::nullopt},
  };
  // A cut runs from the table's header to the next header or the end, and takes at most one blank
  // line above it: "\n\n\n" before the header leaves "\n\n". CRLF endings are kept and indented
  // headers are found. A file without the table gives nullopt.
  for (const auto& c : cases) EXPECT_EQ(writer.removeTOML(c.text, codex), c.result) << c.text;
  EXPECT_EQ(writer.removeTOML(std::nullopt, codex), std::nullopt);
  // A mention in a comment above the real table is not where the cut starts.
  const std::string text = golden("commented-header.toml");
  // The golden pair holds a commented mention of the header above the real table, and only the
  // real table is cut.
  EXPECT_EQ(writer.removeTOML(text, codex), golden("commented-header-removed.toml"));
  // A header that appears only in a comment gives nothing to remove.
  EXPECT_EQ(writer.removeTOML("# see [mcp_servers.quibo]\n[other]\nb = 2\n", codex), std::nullopt);
}

TEST(MCPConfigWriterState, RemoveJSONRewritesTheDocument) {
  const MCPConfigPlan claude = planOf(AgentClient::claudeDesktop);
  EXPECT_EQ(writer.removeJSON(jsonc, claude), golden("jsonc-config-removed.json"));
  // The result is written out again with two-space indent and " : " separators, and the emptied
  // servers object stays.
  EXPECT_EQ(writer.removeJSON(R"({"mcpServers":{"quibo":{}}})", claude), "{\n  \"mcpServers\" : {}\n}");
  // A comment-only prefix, a missing member, servers as an array, or no entry of our name all
  // leave nothing to remove.
  for (const char* nothing : {"", "{}", "// c\n{}", R"({"mcpServers":[]})", R"({"mcpServers":{"x":1}})"}) {
    EXPECT_EQ(writer.removeJSON(std::string(nothing), claude), std::nullopt) << nothing;
  }
  EXPECT_EQ(writer.removeJSON(std::nullopt, claude), std::nullopt);
  const auto error = [&](std::optional<std::string> data, const MCPConfigPlan& plan) {
    try {
      writer.removeJSON(data, plan);
    } catch (const Error& thrown) {
      return std::optional(thrown.kind());
    }
    return std::optional<Error::Kind>();
  };
  // A TOML or command plan is refused as wrongFormat even before the data is read.
  EXPECT_EQ(error(std::nullopt, planOf(AgentClient::codex)), Error::Kind::wrongFormat);
  EXPECT_EQ(error("not json", planOf(AgentClient::claudeCode)), Error::Kind::wrongFormat);
  // A root that parses but is not an object is unreadable.
  EXPECT_EQ(error("[1]", claude), Error::Kind::unreadable);
  EXPECT_EQ(error("\"text\"", claude), Error::Kind::unreadable);
  // Truncated JSON throws DecodingError here, whereas entryState reads the same input as missing.
  EXPECT_THROW(writer.removeJSON(std::string("{\"mcpServers\":"), claude), DecodingError);
}

TEST(MCPConfigWriterState, CommandsAndClaudeEntries) {
  EXPECT_EQ(writer.removeCommand(planOf(AgentClient::claudeCode)),
            (std::vector<std::string>{"claude", "mcp", "remove", "--scope", "user", "quibo"}));
  EXPECT_EQ(writer.removeCommand(planOf(AgentClient::cursor)), std::nullopt);
  MCPConfigPlan other = planOf(AgentClient::claudeCode);
  other.format.commandLine.front() = "claude-beta";
  // A remove command is given only when the plan's command line starts with "claude"; another
  // program or an empty line gives none.
  EXPECT_EQ(writer.removeCommand(other), std::nullopt);
  other.format.commandLine.clear();
  EXPECT_EQ(writer.removeCommand(other), std::nullopt);
  // A status line matches only with the writer's name and exact URL; another port fails.
  EXPECT_TRUE(writer.claudeEntryMatches("quibo: http://127.0.0.1:47821/mcp (HTTP) - Connected"));
  EXPECT_FALSE(writer.claudeEntryMatches("quibo: http://127.0.0.1:47822/mcp (HTTP)"));
}

TEST(MCPConfigWriterState, ClaudePermissionsMergeAndRemove) {
  const std::vector<std::string> tools = ToolCatalogue::readOnlyToolNames("quibo");
  ASSERT_GE(tools.size(), 3u);
  const std::vector<std::string> rules = writer.claudeAllowRules(tools);
  // Each rule is "mcp__<server>__<tool>", and the list is sorted.
  EXPECT_EQ(rules.front(), "mcp__quibo__" + tools.front());
  EXPECT_TRUE(std::is_sorted(rules.begin(), rules.end()));

  const std::optional<std::string> fresh = writer.mergeClaudeAllow(std::nullopt, tools);
  ASSERT_TRUE(fresh);
  // With no file, a merge creates permissions.allow holding every rule.
  EXPECT_EQ(UntypedJSON::parse(*fresh), (nlohmann::json{{"permissions", {{"allow", rules}}}}));
  EXPECT_EQ(writer.removeClaudeAllow(std::nullopt, tools), std::nullopt);

  const std::string user = "Bash(ls:*)";
  const nlohmann::json file = {{"model", "opus"},
                               {"permissions", {{"deny", {"Read(.env)"}}, {"allow", {rules[1], user, user}}}}};
  const std::optional<std::string> merged = writer.mergeClaudeAllow(file.dump(), tools);
  ASSERT_TRUE(merged);
  nlohmann::json expected = file;
  for (std::size_t i = 0; i < rules.size(); ++i) {
    if (i != 1) expected["permissions"]["allow"].push_back(rules[i]);
  }
  // The merge keeps other members and the user's own rules, duplicates included, and appends only
  // rules not yet present: rules[1] was there already. A second merge returns nullopt.
  EXPECT_EQ(UntypedJSON::parse(*merged), expected);
  EXPECT_EQ(writer.mergeClaudeAllow(merged, tools), std::nullopt);

  const std::optional<std::string> removed = writer.removeClaudeAllow(merged, tools);
  ASSERT_TRUE(removed);
  // Removal strips every writer rule but leaves the user's, still duplicated; a fresh file keeps
  // an empty allow list.
  expected["permissions"]["allow"] = {user, user};
  EXPECT_EQ(UntypedJSON::parse(*removed), expected);
  EXPECT_EQ(writer.removeClaudeAllow(removed, tools), std::nullopt);
  EXPECT_EQ(writer.removeClaudeAllow(fresh, tools), "{\n  \"permissions\" : {\n    \"allow\" : []\n  }\n}");

  for (const char* refused : {"[1]", R"({"permissions":[]})", R"({"permissions":{"allow":"x"}})",
                              R"({"permissions":{"allow":["a",1]}})"}) {
    // A wrong shape makes merge throw ConfigError but lets removal return nullopt.
    EXPECT_THROW(writer.mergeClaudeAllow(std::string(refused), tools), Error) << refused;
    EXPECT_EQ(writer.removeClaudeAllow(std::string(refused), tools), std::nullopt) << refused;
  }
  // Comments are not stripped here, so both calls fail to decode.
  EXPECT_THROW(writer.mergeClaudeAllow(std::string("// c\n{}"), tools), DecodingError);
  EXPECT_THROW(writer.removeClaudeAllow(std::string("// c\n{}"), tools), DecodingError);
}

TEST(MCPConfigWriterState, PreviewsOfEveryAgent) {
  const std::vector<std::string> tools(16, "t");
  const std::string stdio = R"({"args":[],"command":"/Users/a/.quibo/bin/quibo-mcp"})";
  const auto json = [](std::string file, std::string key, std::string entry) {
    // A JSON preview is three lines: the key, the entry indented two spaces, and the closing
    // brace.
    return ConfigPreview{std::move(file), {"\"" + key + "\": {", "  \"quibo\": " + entry, "}"}};
  };
  const struct {
    AgentClient client;
    std::optional<ConfigPreview> preview;
  } cases[] = {
      {AgentClient::claudeCode,
       ConfigPreview{"Terminal",
                     {"$ claude mcp add --transport http --scope user quibo http://127.0.0.1:47821/mcp",
                      "~/.claude/settings.json: allow QUIBO's 16 read-only tools"}}},
      {AgentClient::claudeDesktop,
       json("~/Library/Application Support/Claude/claude_desktop_config.json", "mcpServers", stdio)},
      {AgentClient::codex,
       ConfigPreview{"~/.codex/config.toml",
                     {"[mcp_servers.quibo]", "command = \"/Users/a/.quibo/bin/quibo-mcp\"", "args = []"}}},
      {AgentClient::cursor, json("~/.cursor/mcp.json", "mcpServers", R"({"url":"http://127.0.0.1:47821/mcp"})")},
      {AgentClient::vscode, json("~/Library/Application Support/Code/User/mcp.json", "servers",
                                 R"({"type":"http","url":"http://127.0.0.1:47821/mcp"})")},
      {AgentClient::windsurf, json("~/.codeium/windsurf/mcp_config.json", "mcpServers", stdio)},
      {AgentClient::zed, json("~/.config/zed/settings.json", "context_servers", stdio)},
      {AgentClient::qwenCode, json("~/.qwen/settings.json", "mcpServers", stdio)},
      {AgentClient::opencode, json("~/.config/opencode/opencode.json", "mcp",
                                   R"({"command":["/Users/a/.quibo/bin/quibo-mcp"],"enabled":true,"type":"local"})")},
      {AgentClient::goose, std::nullopt},
      {AgentClient::lmStudio, json("~/.lmstudio/mcp.json", "mcpServers", stdio)},
      {AgentClient::gemini, json("~/.gemini/settings.json", "mcpServers", stdio)},
  };
  // The Claude Code preview shows the tool count (16 here). Goose has no preview.
  for (const auto& c : cases) EXPECT_EQ(writer.preview(c.client, tools), c.preview) << rawValue(c.client);
}

}  // namespace
}  // namespace Kestrel::MCPConfigWriterStateTests
