#pragma once
// Where each agent keeps its MCP servers, the entry this system writes there,
// and the text operations that put the entry into a user's own configuration
// file without touching anything else in it. Nothing here reads or writes a
// file: a plan names a path under the home folder, and the host reads the
// file, calls these operations on its bytes and writes the result back.

#include <cstddef>
#include <exception>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "KestrelCore/Agents/AgentClient.hpp"

namespace Kestrel {

struct MCPConfigPlan {
  // How the configuration is written.
  struct Format {
    enum class Kind {
      jsonMcpServers,  // a JSON (or JSON with comments) file; `key` holds the servers, one member each
      command,         // no file: `commandLine` (program first) registers the server
      toml,            // a TOML file with the table [mcp_servers.<name>] (the name quoted when it is no bare key)
    };
    Kind kind = Kind::toml;
    std::string key;
    std::vector<std::string> commandLine;

    static Format jsonMcpServers(std::string key) { return {Kind::jsonMcpServers, std::move(key), {}}; }
    static Format command(std::vector<std::string> commandLine) { return {Kind::command, {}, std::move(commandLine)}; }
    static Format toml() { return {}; }

    bool operator==(const Format&) const = default;
  };

  AgentClient client = AgentClient::claudeCode;
  // Relative to the home folder (shown as "~/" and the path); absent for a
  // command.
  std::optional<std::string> path;
  Format format;
  // True when the entry starts the stdio bridge; false when the agent
  // connects to the HTTP endpoint.
  bool usesStdioBridge = false;

  bool operator==(const MCPConfigPlan&) const = default;
};

// What the host shows before it changes an agent's configuration: where the
// change goes and the lines it adds there.
struct ConfigPreview {
  std::string file;  // "~/" and the path, or "Terminal" for a command
  std::vector<std::string> lines;

  bool operator==(const ConfigPreview&) const = default;
};

struct MCPConfigWriter {
  // What an agent's configuration holds under the server's name.
  enum class EntryState {
    missing,    // no entry, or nothing readable to look in
    matches,    // exactly the entry this writer writes
    different,  // an entry that differs from it
  };

  // Why an entry could not be merged into JSON.
  class ConfigError : public std::exception {
   public:
    enum class Kind {
      wrongFormat,  // the plan does not write a JSON file
      unreadable,   // the file's top level is not an object
    };
    explicit ConfigError(Kind kind) noexcept : kind_(kind) {}
    Kind kind() const noexcept { return kind_; }
    const char* what() const noexcept override;
    bool operator==(const ConfigError& other) const noexcept { return kind_ == other.kind_; }

   private:
    Kind kind_;
  };

  std::string serverName;  // the entry's key in agents' files
  std::string httpURL;     // the loopback endpoint, for agents that connect over HTTP
  std::string bridgePath;  // the installed stdio bridge, for agents that start a process

  // None for goose, which has no configuration file the system writes.
  std::optional<MCPConfigPlan> plan(AgentClient client) const;
  // The server's entry as this plan's agent reads it; defined for every
  // plan, also those that write no JSON, so that any file can be compared
  // with it.
  nlohmann::json jsonEntry(const MCPConfigPlan& plan) const;

  // Comments and trailing commas taken out of JSON with comments; strings
  // kept as they are. Linear in the text's length.
  static std::string stripJSONComments(std::string_view text);

  // The file with the server's entry put in (replacing an earlier one),
  // pretty-printed with sorted keys; comments and trailing commas of the
  // old file do not survive. Throws ConfigError (wrongFormat for a plan
  // that writes no JSON, unreadable for an array at the top level) and the
  // reader's DecodingError for text that is not JSON.
  std::string mergeJSON(std::optional<std::string_view> existing, const MCPConfigPlan& plan) const;
  // The file with the server's table put in place of its old keys, up to
  // the next header line; or, where there is no such table, appended after
  // a blank line, in place of the server written another way (an inline
  // table, dotted keys), which is taken out. Never fails, and never turns a
  // file a TOML reader accepts into one it refuses: where the table cannot
  // go in ("mcp_servers" is an inline table, another value or a list of
  // tables; the server is a value that is no inline table, or an array of
  // tables; a sub-table of the server is named "command" or "args"; the
  // text ends inside an unclosed value) the text comes back unchanged. So
  // a result equal to the text given, while entryState of it does not read
  // matches, means the table could not be written.
  std::string mergeTOML(std::optional<std::string_view> existing, const MCPConfigPlan& plan) const;
  // Whether the file already holds an entry under the server's name (for
  // TOML: the table's header anywhere, a comment included, or the server
  // defined any other way); false for absent data, invalid UTF-8, JSON
  // that does not parse and a command plan.
  bool isConfigured(std::optional<std::string_view> data, const MCPConfigPlan& plan) const;

  // Whether the file holds the entry this writer would write. Key order,
  // white space and comments never make an entry differ. Invalid UTF-8 and
  // JSON that does not parse read as no file. TOML is read in the server's
  // real table; without one, where the server is defined otherwise at its
  // own level (a sub-table's keys are never the server's); without that,
  // from the first mention of the header (in a comment, say). A TOML entry
  // mergeTOML cannot rewrite never matches: the agent does not read it as
  // the server this writer writes.
  EntryState entryState(std::optional<std::string_view> data, const MCPConfigPlan& plan) const;
  // Whether the entry starts a bridge program other than the installed one,
  // as left behind by an older install in another place. For TOML, only an
  // entry mergeTOML rewrites, so that a stale entry is always repaired.
  bool isStaleBridgeEntry(std::optional<std::string_view> data, const MCPConfigPlan& plan) const;
  // The file with a stale entry pointed at the installed bridge; none when
  // nothing is stale or the rewrite would change nothing. Throws what
  // mergeJSON throws.
  std::optional<std::string> repaired(std::optional<std::string_view> data, const MCPConfigPlan& plan) const;
  // The file without the server's entry (the emptied list of servers stays,
  // as {}); none when there is none. Throws ConfigError (wrongFormat, checked
  // first; unreadable for a non-object top level) and the reader's
  // DecodingError.
  std::optional<std::string> removeJSON(std::optional<std::string_view> existing, const MCPConfigPlan& plan) const;
  // The text without the server's table, its sub-tables (each run of them
  // with the one blank line above it that a merge writes) and the key/values that define it
  // another way; every other byte stays. None when there is none of them,
  // or only a definition inside an inline "mcp_servers", which is left as
  // it is. Never fails.
  std::optional<std::string> removeTOML(std::optional<std::string_view> existing, const MCPConfigPlan& plan) const;
  // The arguments that unregister the server from Claude Code, for the
  // child-process runner (never a shell); none for every other plan.
  std::optional<std::vector<std::string>> removeCommand(const MCPConfigPlan& plan) const;
  // Whether what Claude Code reports about the registered server names this
  // writer's endpoint.
  bool claudeEntryMatches(std::string_view text) const;

  // Claude Code's user settings, relative to the home folder.
  static constexpr std::string_view claudeSettingsPath = ".claude/settings.json";
  // One allow rule per read-only tool, in the order given: the server's
  // read-only tool names as the MCP catalogue lists them behind serverName.
  std::vector<std::string> claudeAllowRules(std::span<const std::string> readOnlyToolNames) const;
  // The settings with every missing rule appended to "permissions"."allow";
  // none when all are there. Plain JSON only. Throws ConfigError unreadable
  // for a top level, "permissions" or "allow" of another shape (so nothing
  // the user wrote is dropped) and the reader's DecodingError.
  std::optional<std::string> mergeClaudeAllow(std::optional<std::string_view> existing,
                                              std::span<const std::string> readOnlyToolNames) const;
  // The settings without any of the rules; "allow" stays, if empty. None
  // when nothing is removed or the file has no list of rules.
  std::optional<std::string> removeClaudeAllow(std::optional<std::string_view> existing,
                                               std::span<const std::string> readOnlyToolNames) const;

  // What configuring the agent adds, and where; none for goose.
  std::optional<ConfigPreview> preview(AgentClient client, std::span<const std::string> readOnlyToolNames) const;

  // The three lines of the server's TOML table, each ending in a line feed.
  std::string tomlSection() const;
  // "[mcp_servers." + serverName + "]", the name written as a quoted key
  // when it is no bare key (letters, digits, "_" and "-").
  std::string tomlHeader() const;
};

}  // namespace Kestrel

template <>
struct std::hash<Kestrel::MCPConfigWriter::ConfigError> {
  std::size_t operator()(const Kestrel::MCPConfigWriter::ConfigError& error) const noexcept {
    return static_cast<std::size_t>(error.kind());
  }
};
