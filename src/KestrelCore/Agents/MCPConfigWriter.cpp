#include "KestrelCore/Agents/MCPConfigWriter.hpp"

#include <array>
#include <cstring>

#include <nlohmann/json.hpp>

#include "KestrelProtocol/Support/CodingError.hpp"
#include "KestrelProtocol/Support/UnicodeText.hpp"
#include "KestrelProtocol/Support/UntypedJSON.hpp"

namespace Kestrel {
namespace {

using Kind = MCPConfigPlan::Format::Kind;

// Bytes that end a run of plain text outside strings: the start of a
// string, of a comment, and a comma that may turn out to be trailing.
constexpr std::array<bool, 256> stopsPlainRun = [] {
  std::array<bool, 256> table{};
  table[static_cast<unsigned char>('"')] = true;
  table[static_cast<unsigned char>('/')] = true;
  table[static_cast<unsigned char>(',')] = true;
  return table;
}();

bool isASCIIWhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The length of the white-space character at `at`, or 0 when it is none.
std::size_t whiteSpaceAt(std::string_view text, std::size_t at) {
  const char c = text[at];
  if (isASCIIWhiteSpace(c)) return 1;
  if (static_cast<unsigned char>(c) < 0x80) return 0;
  std::size_t next = at;
  const char32_t scalar = UnicodeText::nextCodePoint(text, next);
  return UnicodeText::isWhiteSpace(scalar) ? next - at : 0;
}

// Where the string that opens at `open` (a double quote) ends: just after
// its closing quote, or at the end of the text when it is never closed.
std::size_t endOfString(std::string_view text, std::size_t open) {
  std::size_t at = open + 1;
  while (at < text.size()) {
    const char c = text[at];
    if (c == '"') return at + 1;
    at += c == '\\' ? 2 : 1;
  }
  return text.size();
}

// A TOML basic string: quotes, backslashes and control characters other
// than the tab escaped, so that any path reads back as written.
std::string tomlBasicString(std::string_view text) {
  const std::string valid = UnicodeText::scrubbedUTF8(text);
  std::string out = "\"";
  for (const char c : valid) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        if ((byte < 0x20 && c != '\t') || byte == 0x7F) {
          constexpr char hex[] = "0123456789ABCDEF";
          out += "\\u00";
          out += hex[byte >> 4];
          out += hex[byte & 0xF];
        } else {
          out += c;
        }
    }
  }
  out += '"';
  return out;
}

// The first place where `header` opens a line (after optional spaces or
// tabs). A mention elsewhere, in a comment or a value, is not the table.
std::size_t findHeaderLine(std::string_view text, std::string_view header) {
  for (std::size_t from = 0;;) {
    const std::size_t found = text.find(header, from);
    if (found == std::string_view::npos) return found;
    std::size_t lineStart = found;
    while (lineStart > 0 && (text[lineStart - 1] == ' ' || text[lineStart - 1] == '\t')) --lineStart;
    if (lineStart == 0 || text[lineStart - 1] == '\n') return found;
    from = found + 1;
  }
}

}  // namespace

const char* MCPConfigWriter::ConfigError::what() const noexcept {
  switch (kind_) {
    case Kind::wrongFormat: return "This agent's configuration is not a JSON file.";
    case Kind::unreadable: return "The configuration file does not hold a JSON object.";
  }
  return "The configuration could not be merged.";
}

std::optional<MCPConfigPlan> MCPConfigWriter::plan(AgentClient client) const {
  using Format = MCPConfigPlan::Format;
  const auto file = [client](std::string path, std::string key, bool stdio) {
    return MCPConfigPlan{client, std::move(path), Format::jsonMcpServers(std::move(key)), stdio};
  };
  switch (client) {
    case AgentClient::claudeCode:
      return MCPConfigPlan{client,
                           std::nullopt,
                           Format::command({"claude", "mcp", "add", "--transport", "http", "--scope", "user",
                                            serverName, httpURL}),
                           false};
    case AgentClient::claudeDesktop:
      return file("Library/Application Support/Claude/claude_desktop_config.json", "mcpServers", true);
    case AgentClient::codex: return MCPConfigPlan{client, ".codex/config.toml", Format::toml(), true};
    case AgentClient::cursor: return file(".cursor/mcp.json", "mcpServers", false);
    case AgentClient::vscode: return file("Library/Application Support/Code/User/mcp.json", "servers", false);
    case AgentClient::windsurf: return file(".codeium/windsurf/mcp_config.json", "mcpServers", true);
    case AgentClient::zed: return file(".config/zed/settings.json", "context_servers", true);
    case AgentClient::qwenCode: return file(".qwen/settings.json", "mcpServers", true);
    case AgentClient::opencode: return file(".config/opencode/opencode.json", "mcp", true);
    case AgentClient::goose: return std::nullopt;
    case AgentClient::lmStudio: return file(".lmstudio/mcp.json", "mcpServers", true);
    case AgentClient::gemini: return file(".gemini/settings.json", "mcpServers", true);
  }
  return std::nullopt;
}

nlohmann::json MCPConfigWriter::jsonEntry(const MCPConfigPlan& plan) const {
  using nlohmann::json;
  json entry = json::object();
  if (plan.client == AgentClient::opencode) {
    entry["type"] = "local";
    entry["command"] = json::array({bridgePath});
    entry["enabled"] = true;
  } else if (plan.usesStdioBridge) {
    entry["command"] = bridgePath;
    entry["args"] = json::array();
  } else if (plan.client == AgentClient::vscode) {
    entry["type"] = "http";
    entry["url"] = httpURL;
  } else {
    entry["url"] = httpURL;
  }
  return entry;
}

std::string MCPConfigWriter::stripJSONComments(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // A comma is held back, with the white space after it, until the next
  // other character shows whether it closes a container.
  bool commaHeld = false;
  std::string heldSpace;
  const auto release = [&](bool keepComma) {
    if (keepComma) out += ',';
    out += heldSpace;
    heldSpace.clear();
    commaHeld = false;
  };

  std::size_t at = 0;
  while (at < text.size()) {
    const char c = text[at];
    if (c == '"') {
      if (commaHeld) release(true);
      const std::size_t end = endOfString(text, at);
      out.append(text.substr(at, end - at));
      at = end;
    } else if (c == '/' && at + 1 < text.size() && text[at + 1] == '/') {
      // The line feed that ends the comment stays.
      const void* lineFeed = std::memchr(text.data() + at + 2, '\n', text.size() - at - 2);
      at = lineFeed ? static_cast<std::size_t>(static_cast<const char*>(lineFeed) - text.data()) : text.size();
    } else if (c == '/' && at + 1 < text.size() && text[at + 1] == '*') {
      // The search starts after the opening "*", so "/*/" does not close itself.
      const std::size_t close = text.find("*/", at + 2);
      at = close == std::string_view::npos ? text.size() : close + 2;
    } else if (commaHeld) {
      if (const std::size_t width = whiteSpaceAt(text, at)) {
        heldSpace.append(text.substr(at, width));
        at += width;
        continue;
      }
      release(c != '}' && c != ']');
    } else if (c == ',') {
      commaHeld = true;
      ++at;
    } else {
      std::size_t end = at + 1;
      while (end < text.size() && !stopsPlainRun[static_cast<unsigned char>(text[end])]) ++end;
      out.append(text.substr(at, end - at));
      at = end;
    }
  }
  if (commaHeld) release(true);
  return out;
}

std::string MCPConfigWriter::mergeJSON(std::optional<std::string_view> existing, const MCPConfigPlan& plan) const {
  if (plan.format.kind != Kind::jsonMcpServers) throw ConfigError(ConfigError::Kind::wrongFormat);
  nlohmann::json root = nlohmann::json::object();
  if (existing && !existing->empty()) {
    root = UntypedJSON::parse(stripJSONComments(UnicodeText::scrubbedUTF8(*existing)));
    if (root.is_array()) throw ConfigError(ConfigError::Kind::unreadable);
    // A lone number or string is not a JSON document to the agents' readers.
    if (!root.is_object()) throw DecodingError::dataCorrupted("The given data was not valid JSON.");
  }
  nlohmann::json& servers = root[plan.format.key];
  if (!servers.is_object()) servers = nlohmann::json::object();
  servers[serverName] = jsonEntry(plan);
  return UntypedJSON::write(root, JSONWriterOptions{.pretty = true, .escapeSlashes = false});
}

std::string MCPConfigWriter::tomlHeader() const { return "[mcp_servers." + serverName + "]"; }

std::string MCPConfigWriter::tomlSection() const {
  return tomlHeader() + "\ncommand = " + tomlBasicString(bridgePath) + "\nargs = []\n";
}

std::string MCPConfigWriter::mergeTOML(std::optional<std::string_view> existing, const MCPConfigPlan&) const {
  std::string section = tomlSection();
  if (!existing || existing->empty()) return section;
  const std::string_view text = *existing;
  const std::string header = tomlHeader();
  const std::size_t start = findHeaderLine(text, header);
  std::string result;
  if (start == std::string_view::npos) {
    result.reserve(text.size() + section.size() + 2);
    result.append(text);
    if (!result.ends_with('\n')) result += '\n';
    result += '\n';
    result += section;
    return result;
  }
  // The old table runs to the next table header, sub-tables and array
  // tables included; the blank lines before that header go with it.
  std::size_t end = text.find("\n[", start + header.size());
  if (end == std::string_view::npos) end = text.size();
  const std::string_view lines = std::string_view(section).substr(0, section.size() - 1);
  result.reserve(text.size() + section.size());
  result.append(text.substr(0, start));
  result.append(lines);
  result.append(text.substr(end));
  if (!result.ends_with('\n')) result += '\n';
  return result;
}

bool MCPConfigWriter::isConfigured(std::optional<std::string_view> data, const MCPConfigPlan& plan) const {
  if (!data || !UnicodeText::isValidUTF8(*data)) return false;
  switch (plan.format.kind) {
    case Kind::command: return false;
    // Anywhere in the text, a comment included: this only tells whether
    // the server was ever named, not whether the file loads.
    case Kind::toml: return data->find(tomlHeader()) != std::string_view::npos;
    case Kind::jsonMcpServers: {
      nlohmann::json root;
      try {
        root = UntypedJSON::parse(stripJSONComments(*data));
      } catch (const DecodingError&) {
        return false;
      }
      if (!root.is_object()) return false;
      const auto servers = root.find(plan.format.key);
      return servers != root.end() && servers->is_object() && servers->contains(serverName);
    }
  }
  return false;
}

}  // namespace Kestrel
