/*
 * Checks how MCPConfigWriter serves each agent: plan picks the file, format and key for a client,
 * jsonEntry builds the entry that format wants, and mergeJSON or mergeTOML puts it into the user's
 * text. JSON files are read with comments and trailing commas stripped and are written back pretty
 * with sorted keys, so only the entry may differ in content. isConfigured reports whether an entry
 * under the writer's name is already there. Wherever formatting may differ, the tests compare
 * parsed results rather than text.
 */
#include "KestrelCore/Agents/MCPConfigWriter.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <toml++/toml.h>

#include "KestrelProtocol/Support/CodingError.hpp"
#include "KestrelProtocol/Support/UntypedJSON.hpp"

namespace Kestrel::MCPConfigWriterTests {
namespace {

using nlohmann::json;
using Kind = MCPConfigPlan::Format::Kind;

// httpURL is what the HTTP agents get, and bridgePath is the command the stdio ones get.
const MCPConfigWriter writer{"quibo", "http://127.0.0.1:47821/mcp", "/Users/me/.quibo/bin/quibo-mcp"};

// Turns a missing plan into a thrown logic_error, which gtest reports as a failure, instead of
// dereferencing an empty optional.
MCPConfigPlan planOf(AgentClient client) {
  const auto plan = writer.plan(client);
  if (!plan) throw std::logic_error("no plan");
  return *plan;
}

TEST(MCPConfigWriter, PlansNameEachAgentsFileAndEntry) {
  // Goose gets no plan; every other client gets one naming itself, with a file path for all but
  // Claude Code.
  EXPECT_EQ(writer.plan(AgentClient::goose), std::nullopt);
  for (AgentClient client : allCases<AgentClient>()) {
    if (client == AgentClient::goose) continue;
    const MCPConfigPlan plan = planOf(client);
    EXPECT_EQ(plan.client, client);
    EXPECT_EQ(plan.path.has_value(), client != AgentClient::claudeCode) << rawValue(client);
  }
  // Zed keeps its servers in settings.json under context_servers, in the jsonMcpServers format.
  EXPECT_EQ(planOf(AgentClient::zed), (MCPConfigPlan{AgentClient::zed, ".config/zed/settings.json",
                                                     MCPConfigPlan::Format::jsonMcpServers("context_servers"), true}));
  EXPECT_EQ(planOf(AgentClient::vscode).path, "Library/Application Support/Code/User/mcp.json");
  EXPECT_EQ(planOf(AgentClient::vscode).format.key, "servers");
  EXPECT_EQ(planOf(AgentClient::opencode).format.key, "mcp");
  EXPECT_EQ(planOf(AgentClient::codex).format.kind, Kind::toml);
  EXPECT_FALSE(planOf(AgentClient::cursor).usesStdioBridge);
  EXPECT_FALSE(planOf(AgentClient::vscode).usesStdioBridge);

  // Each part of the command line is one argument, spaces and all.
  const MCPConfigWriter spaced{"my server", "http://h/mcp", "/b"};
  // Claude Code is set up by a command line instead of a file; the name and URL are each one
  // argument, so the space in the name needs no quoting.
  const auto command = spaced.plan(AgentClient::claudeCode)->format;
  EXPECT_EQ(command.kind, Kind::command);
  EXPECT_EQ(command.commandLine, (std::vector<std::string>{"claude", "mcp", "add", "--transport", "http", "--scope",
                                                           "user", "my server", "http://h/mcp"}));
}

// The desktop and Codex plans get a stdio command for the bridge, VS Code gets a typed HTTP URL,
// opencode gets an entry of its own shape, and Cursor and Claude Code get a bare url.
TEST(MCPConfigWriter, EntriesFollowTheFirstRuleThatApplies) {
  const json stdio = {{"command", writer.bridgePath}, {"args", json::array()}};
  const json url = {{"url", writer.httpURL}};
  const struct {
    AgentClient client;
    json entry;
  } cases[] = {
      {AgentClient::opencode, {{"type", "local"}, {"command", json::array({writer.bridgePath})}, {"enabled", true}}},
      {AgentClient::claudeDesktop, stdio},
      {AgentClient::codex, stdio},  // not a JSON file, but its entry is still defined
      {AgentClient::vscode, {{"type", "http"}, {"url", writer.httpURL}}},
      {AgentClient::cursor, url},
      {AgentClient::claudeCode, url},
  };
  for (const auto& c : cases) EXPECT_EQ(writer.jsonEntry(planOf(c.client)), c.entry) << rawValue(c.client);
}

TEST(MCPConfigWriter, StripsCommentsAndTrailingCommasOutsideStrings) {
  const struct {
    std::string_view in, out;
  } cases[] = {
      {"{\"url\": \"http://x//y\", // note\n \"a\": 1}", "{\"url\": \"http://x//y\", \n \"a\": 1}"},
      {"[1, 2, ]", "[1, 2 ]"},
      {"{\"a\": 1,\n}", "{\"a\": 1\n}"},
      {"{\"a\": \"x, }\"}", "{\"a\": \"x, }\"}"},
      {"[1, /* gone */ ]", "[1  ]"},
      {"[1, // gone\n]", "[1 \n]"},
      {"/*/ still a comment */1", "1"},
      {"1 /* never closed", "1 "},
      {"1 // no line feed", "1 "},
      {"\"a\\\"//b\" /**/", "\"a\\\"//b\" "},
      {"[1,  ", "[1,  "},
      {"{\"a\":1}// end\r\n", "{\"a\":1}\n"},
      {"[1,\u00A0]", "[1\u00A0]"},
      {"[\"unclosed, }", "[\"unclosed, }"},
  };
  for (const auto& c : cases) EXPECT_EQ(MCPConfigWriter::stripJSONComments(c.in), c.out) << c.in;
}

// Real-looking files, one per agent that keeps JSON.
struct AgentFile {
  AgentClient client;
  std::string_view text;
};

// The Zed and VS Code files hold comments and trailing commas, and only the Gemini file already
// has an entry for quibo, with an old command and args.
const AgentFile agentFiles[] = {
    {AgentClient::claudeDesktop, R"({
  "mcpServers": {
    "filesystem": {
      "command": "npx",
      "args": ["-y", "@modelcontextprotocol/server-filesystem", "/Users/me/Desktop"]
    }
  },
  "globalShortcut": "Alt+Space"
})"},
    {AgentClient::cursor, R"({
  "mcpServers": {
    "linear": {
      "url": "https://mcp.linear.app/sse",
      "headers": { "Authorization": "Bearer ${env:LINEAR_TOKEN}" }
    }
  }
})"},
    {AgentClient::vscode, R"({
  // Asked for when a server first starts
  "inputs": [
    {
      "type": "promptString",
      "id": "github-token",
      "description": "GitHub personal access token",
      "password": true
    }
  ],
  "servers": {
    // GitHub over HTTP
    "github": {
      "type": "http",
      "url": "https://api.githubcopilot.com/mcp/",
      "headers": { "Authorization": "Bearer ${input:github-token}" }
    }
  }
})"},
    {AgentClient::windsurf, R"({
  "mcpServers": {
    "puppeteer": {
      "command": "npx",
      "args": ["-y", "@modelcontextprotocol/server-puppeteer"],
      "env": {}
    }
  }
})"},
    {AgentClient::zed, R"(// Zed settings
//
// For information on how to configure Zed, see the documentation:
// https://zed.dev/docs/configuring-zed
{
  "theme": {
    "mode": "system",
    "light": "One Light",
    "dark": "One Dark",
  },
  "ui_font_size": 16,
  "buffer_font_size": 15,
  /* servers the assistant starts */
  "context_servers": {
    "postgres": {
      "command": {
        "path": "/opt/homebrew/bin/postgres-mcp",
        "args": ["postgresql://localhost/dev"],
        "env": null,
      },
      "settings": {},
    },
  },
}
)"},
    {AgentClient::qwenCode, R"({
  "theme": "Qwen Dark",
  "selectedAuthType": "openai",
  "mcpServers": {
    "context7": { "httpUrl": "https://mcp.context7.com/mcp", "timeout": 30000 }
  }
})"},
    {AgentClient::gemini, R"({
  "theme": "GitHub",
  "selectedAuthType": "oauth-personal",
  "mcpServers": {
    "quibo": { "command": "/old/path/quibo-mcp", "args": ["--old"] },
    "github": {
      "command": "docker",
      "args": ["run", "-i", "--rm", "ghcr.io/github/github-mcp-server"],
      "env": { "GITHUB_PERSONAL_ACCESS_TOKEN": "$GITHUB_TOKEN" }
    }
  }
})"},
    {AgentClient::opencode, R"({
  "$schema": "https://opencode.ai/config.json",
  "theme": "opencode",
  "model": "anthropic/claude-sonnet-4-5",
  "mcp": {
    "sentry": { "type": "remote", "url": "https://mcp.sentry.dev/mcp", "enabled": true }
  }
})"},
    {AgentClient::lmStudio, R"({
  "mcpServers": {
    "hf-mcp-server": { "url": "https://huggingface.co/mcp", "headers": { "Authorization": "Bearer hf_x" } }
  }
})"},
};

TEST(MCPConfigWriter, MergingIntoEachAgentsFileChangesOnlyTheEntry) {
  for (const AgentFile& file : agentFiles) {
    SCOPED_TRACE(rawValue(file.client));
    const MCPConfigPlan plan = planOf(file.client);
    const std::string& key = plan.format.key;
    // Any entry under the name counts, so Gemini's old entry is configured before the merge.
    EXPECT_EQ(writer.isConfigured(file.text, plan), file.client == AgentClient::gemini);

    const std::string merged = writer.mergeJSON(file.text, plan);
    json result = json::parse(merged);
    // The entry under the plan's key is exactly jsonEntry, replacing Gemini's old one.
    EXPECT_EQ(result[key][writer.serverName], writer.jsonEntry(plan));
    // Sorted keys and plain slashes: exactly what the writer makes of it.
    EXPECT_EQ(merged, UntypedJSON::write(result, {.pretty = true}));
    EXPECT_EQ(merged.find("\\/"), std::string::npos);
    EXPECT_TRUE(writer.isConfigured(merged, plan));
    EXPECT_EQ(writer.mergeJSON(merged, plan), merged);

    // With the entry taken out of both, the merge and the comment-free original are the same JSON;
    // erasing an absent key changes nothing, so files without an entry compare too.
    json original = json::parse(MCPConfigWriter::stripJSONComments(file.text));
    original[key].erase(writer.serverName);
    result[key].erase(writer.serverName);
    EXPECT_EQ(result, original);
  }
}

TEST(MCPConfigWriter, MergingJSONStartsAfreshOrRefuses) {
  const MCPConfigPlan cursor = planOf(AgentClient::cursor);
  const json fresh = {{"mcpServers", {{"quibo", {{"url", writer.httpURL}}}}}};
  // No file and an empty file both start a new object holding only the entry.
  for (const std::optional<std::string_view> empty : {std::optional<std::string_view>(), std::optional<std::string_view>("")}) {
    EXPECT_EQ(json::parse(writer.mergeJSON(empty, cursor)), fresh);
  }
  // A member of another type is replaced; bytes that are not UTF-8 are repaired.
  EXPECT_EQ(json::parse(writer.mergeJSON(R"({"mcpServers": "none"})", cursor)), fresh);
  // The byte that is not valid UTF-8 comes back as U+FFFD and the other characters stay.
  EXPECT_EQ(json::parse(writer.mergeJSON("{\"name\": \"caf\xE9\"}", cursor))["name"], "caf\uFFFD");

  // Gives the kind of the ConfigError that mergeJSON throws; a merge that succeeds throws
  // logic_error, so the test fails rather than comparing an invented kind.
  const auto kindOf = [&](std::string_view text, const MCPConfigPlan& plan) {
    try {
      writer.mergeJSON(text, plan);
    } catch (const MCPConfigWriter::ConfigError& error) {
      return error.kind();
    }
    throw std::logic_error("merged");
  };
  using ErrorKind = MCPConfigWriter::ConfigError::Kind;
  // A TOML plan and a command plan are refused as the wrong format whatever the text.
  EXPECT_EQ(kindOf("{}", planOf(AgentClient::codex)), ErrorKind::wrongFormat);
  EXPECT_EQ(kindOf("{}", planOf(AgentClient::claudeCode)), ErrorKind::wrongFormat);
  // Valid JSON that is not an object is refused as unreadable.
  EXPECT_EQ(kindOf("[1, 2]", cursor), ErrorKind::unreadable);
  // Scalars at the top, an unclosed comment, a missing value and a broken literal fail while
  // decoding, with DecodingError instead of ConfigError.
  for (std::string_view broken : {"42", "\"text\"", "{\"a\": 1 /* never closed }", "{\"a\": }", "nul"}) {
    EXPECT_THROW(writer.mergeJSON(broken, cursor), DecodingError) << broken;
  }
}

// In JSON, only a key of the server's name inside an object under the plan's key counts, whatever
// its value. Text that does not parse counts as not configured, including a string holding a byte
// that is not UTF-8, and so does every text under the Claude Code plan, which has no file. For
// Codex, a header line naming the server counts even inside a comment, but a longer name does not.
TEST(MCPConfigWriter, TellsWhetherTheEntryIsThere) {
  const MCPConfigPlan cursor = planOf(AgentClient::cursor);
  const MCPConfigPlan codex = planOf(AgentClient::codex);
  const struct {
    std::optional<std::string_view> data;
    const MCPConfigPlan& plan;
    bool configured;
  } cases[] = {
      {std::nullopt, cursor, false},
      {"{\"mcpServers\": {\"quibo\": null}} // any value", cursor, true},
      {"{\"mcpServers\": {\"quibo\": {},}}", cursor, true},
      {"{\"mcpServers\": {\"other\": {}}}", cursor, false},
      {"{\"mcpServers\": [\"quibo\"]}", cursor, false},
      {"{\"quibo\": {}}", cursor, false},
      {"{\"mcpServers\": {\"quibo\": {}}", cursor, false},
      {"{\"mcpServers\": {\"quibo\": \"\xFF\"}}", cursor, false},
      {"{\"mcpServers\": {\"quibo\": {}}}", planOf(AgentClient::claudeCode), false},
      {"# [mcp_servers.quibo] was here\n", codex, true},
      {"[mcp_servers.quibo2]\n", codex, false},
  };
  for (const auto& c : cases) EXPECT_EQ(writer.isConfigured(c.data, c.plan), c.configured) << c.data.value_or("(none)");
}

// Reads TOML as an agent would, and takes this server's command and args
// out, so that what is left can be compared with the file before.
toml::table withoutEntry(std::string_view text) {
  toml::table table = toml::parse(text);
  if (auto* servers = table["mcp_servers"].as_table()) {
    if (auto* quibo = (*servers)["quibo"].as_table()) {
      quibo->erase("command");
      quibo->erase("args");
      // Dropping the emptied table and then an emptied mcp_servers lets a file that had no entry
      // compare equal to its merge.
      if (quibo->empty()) servers->erase("quibo");
    }
    if (servers->empty()) table.erase("mcp_servers");
  }
  return table;
}

TEST(MCPConfigWriter, MergingTOMLReplacesOrAppendsOneTable) {
  const std::string section = "[mcp_servers.quibo]\ncommand = \"/Users/me/.quibo/bin/quibo-mcp\"\nargs = []\n";
  const MCPConfigWriter odd{"quibo", "", "/Users/me/odd \"dir\"\\bin/quibo-mcp"};
  const struct {
    std::string_view name;
    std::optional<std::string_view> existing;
    std::optional<std::string> expected;  // the whole text, where it is short enough to state
    // by defaults to the shared writer; only the last case uses odd, whose path needs a quote and
    // a backslash escaped.
    const MCPConfigWriter& by = writer;
  } cases[] = {
      {"no file", std::nullopt, section},
      {"empty file", "", section},
      {"no final line feed", "model = \"o3\"", "model = \"o3\"\n\n" + section},
      {"final line feed", "model = \"o3\"\n", "model = \"o3\"\n\n" + section},
      {"followed by a blank line and a table",
       "[mcp_servers.quibo]\ncommand = \"/old\"\nargs = [\"-v\"]\n\n[projects.\"/Users/me/app\"]\ntrust_level = \"trusted\"\n",
       section + "[projects.\"/Users/me/app\"]\ntrust_level = \"trusted\"\n"},
      {"followed by its env sub-table and an array table",
       "model = \"gpt-5\"\n\n[mcp_servers.quibo]\ncommand = \"/old/quibo-mcp\"\nargs = [\"--verbose\"]\n\n"
       "[mcp_servers.quibo.env]\nQUIBO_DEBUG = \"1\"\n\n[[profiles]]\nname = \"work\"\n",
       std::nullopt},
      {"header inside a comment",
       "model = \"gpt-5\"\n\n[mcp_servers.github]\ncommand = \"npx\"\n# [mcp_servers.quibo] was here\n"
       "args = [\"-y\", \"@modelcontextprotocol/server-github\"]\n\n[projects.\"/Users/me/app\"]\ntrust_level = \"trusted\"",
       std::nullopt},
      {"indented header at the end", "[mcp_servers.other]\ncommand = \"x\"\n  [mcp_servers.quibo]\ncommand = \"/old\"",
       "[mcp_servers.other]\ncommand = \"x\"\n  " + section},
      {"bridge path with a quote and a backslash", "model = \"o3\"\n", std::nullopt, odd},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string merged = c.by.mergeTOML(c.existing, planOf(AgentClient::codex));
    if (c.expected) {
      // For example, a table followed by a blank line and another table comes back as section and
      // then that header, the blank line gone; an indented header keeps its indentation.
      EXPECT_EQ(merged, *c.expected);
    }
    toml::table read;
    // toml::parse throws on text that is not TOML, and ASSERT_NO_THROW turns that into a failure
    // that ends the test.
    ASSERT_NO_THROW(read = toml::parse(merged)) << merged;
    EXPECT_EQ(read["mcp_servers"]["quibo"]["command"].value<std::string>(), c.by.bridgePath);
    const toml::array* args = read["mcp_servers"]["quibo"]["args"].as_array();
    ASSERT_NE(args, nullptr);
    EXPECT_TRUE(args->empty());
    // Only the server's command and args may change: old args such as ["-v"], env sub-tables and
    // later tables survive, and blank lines the merge drops do not show in the parsed comparison.
    EXPECT_EQ(withoutEntry(merged), withoutEntry(c.existing.value_or("")));
    EXPECT_EQ(c.by.mergeTOML(merged, planOf(AgentClient::codex)), merged);
    EXPECT_TRUE(c.by.isConfigured(merged, planOf(AgentClient::codex)));
  }
}

}  // namespace
}  // namespace Kestrel::MCPConfigWriterTests
