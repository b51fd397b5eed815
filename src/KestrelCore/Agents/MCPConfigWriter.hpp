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
      toml,            // a TOML file with the table [mcp_servers.<name>]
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

struct MCPConfigWriter {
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
  // The file with the server's table put in place of its old keys, or
  // appended after a blank line. Never fails.
  std::string mergeTOML(std::optional<std::string_view> existing, const MCPConfigPlan& plan) const;
  // Whether the file already holds an entry under the server's name; false
  // for absent data, invalid UTF-8, JSON that does not parse and a command
  // plan.
  bool isConfigured(std::optional<std::string_view> data, const MCPConfigPlan& plan) const;

  // The three lines of the server's TOML table, each ending in a line feed.
  std::string tomlSection() const;
  // "[mcp_servers." + serverName + "]".
  std::string tomlHeader() const;
};

}  // namespace Kestrel

template <>
struct std::hash<Kestrel::MCPConfigWriter::ConfigError> {
  std::size_t operator()(const Kestrel::MCPConfigWriter::ConfigError& error) const noexcept {
    return static_cast<std::size_t>(error.kind());
  }
};
