#include "KestrelCore/Agents/MCPConfigWriter.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include <nlohmann/json.hpp>

#include "KestrelCore/Agents/TOMLSectionLocator.hpp"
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

constexpr JSONWriterOptions prettyFileJSON{.pretty = true, .escapeSlashes = false};

// An agent's JSON configuration as the agent reads it, or none when it does
// not parse: the checks treat such a file as holding nothing.
std::optional<nlohmann::json> readAgentJSON(std::string_view text) {
  try {
    return UntypedJSON::parse(MCPConfigWriter::stripJSONComments(text));
  } catch (const DecodingError&) {
    return std::nullopt;
  }
}

// The server's entry in a parsed file, or null when the servers' key does
// not hold an object that names the server.
const nlohmann::json* serverEntry(const nlohmann::json& root, const MCPConfigPlan& plan, std::string_view name) {
  if (!root.is_object()) return nullptr;
  const auto servers = root.find(plan.format.key);
  if (servers == root.end() || !servers->is_object()) return nullptr;
  const auto entry = servers->find(name);
  return entry == servers->end() ? nullptr : &*entry;
}

using Relation = TOMLSectionLocator::Relation;
using Range = TOMLSectionLocator::Range;

bool isServers(Relation relation) { return relation == Relation::same || relation == Relation::descendant; }

// A key/value with the line end of its last line: key/values own whole
// lines, so taking them out leaves every other line as it was.
Range wholeLines(std::string_view text, const TOMLSectionLocator::KeyValue& keyValue) {
  return {keyValue.lineStart, std::min(keyValue.end + 1, text.size())};
}

// The text without the ranges, which may come in any order and overlap.
std::string without(std::string_view text, std::vector<Range> cuts) {
  std::sort(cuts.begin(), cuts.end(), [](const Range& a, const Range& b) { return a.begin < b.begin; });
  std::string out;
  out.reserve(text.size());
  std::size_t kept = 0;
  for (const Range& cut : cuts) {
    if (cut.begin > kept) out.append(text.substr(kept, cut.begin - kept));
    kept = std::max(kept, cut.end);
  }
  if (kept < text.size()) out.append(text.substr(kept));
  return out;
}

// Each line of the texts, split at line feeds and lone carriage returns
// alike, as the locator splits them; false from `line` stops the walk.
template <class Visit>
void eachLine(std::span<const std::string_view> texts, Visit line) {
  for (const std::string_view text : texts) {
    std::size_t at = 0;
    while (at < text.size()) {
      std::size_t end = text.find_first_of("\r\n", at);
      if (end == std::string_view::npos) end = text.size();
      if (!line(text.substr(at, end - at))) return;
      at = end + 1;
    }
  }
}

// The first basic string on a line, read with its escapes; the rest of the
// line when the string does not close; none when the line holds no double
// quote.
std::optional<std::string> firstBasicString(std::string_view line) {
  const std::size_t open = line.find('"');
  if (open == std::string_view::npos) return std::nullopt;
  std::size_t close = open + 1;
  while (close < line.size() && line[close] != '"') close += line[close] == '\\' ? 2 : 1;
  close = std::min(close, line.size());
  return TOMLSectionLocator::basicStringValue(line.substr(open + 1, close - open - 1));
}

// The one decision of what the server's table is in a Codex file, which
// merging, removal, the state, the staleness check and repair all read, so
// that none of them takes for the server what another would not rewrite.
class ServerTOML {
 public:
  ServerTOML(std::string_view text, const MCPConfigWriter& writer)
      : text_(text),
        mention_(text.find(writer.tomlHeader())),
        path_{"mcp_servers", writer.serverName},
        located_(text, path_, mention_) {}

  const TOMLSectionLocator& located() const { return located_; }

  // Whether the server's table can be written into the text and the file
  // still be read as holding it: not when "mcp_servers" is itself a value
  // (an inline table takes no more tables) or a list of tables (a table put
  // in its last one is no server the agent reads), when the server is a
  // value other than an inline table or an array of tables (neither is ours
  // to rewrite), when a sub-table of the server would clash with a key the
  // table writes, or when there is no table and the text ends inside an
  // unclosed value, which a table added at the end would join.
  bool writable() const {
    for (const TOMLSectionLocator::KeyValue& keyValue : located_.keyValues()) {
      if (keyValue.relation == Relation::ancestor) return false;
      if (keyValue.relation == Relation::same && !keyValue.inlineTable) return false;
    }
    for (const TOMLSectionLocator::Header& header : located_.headers()) {
      if (header.array && (header.relation == Relation::ancestor || header.relation == Relation::same)) return false;
      if (header.relation == Relation::descendant &&
          (located_.keyIs(header.below, "command") || located_.keyIs(header.below, "args"))) {
        return false;
      }
    }
    return located_.table() || !located_.endsOpen();
  }

  // Whether the server is defined anywhere, in any form, sub-tables and
  // members of an inline "mcp_servers" included.
  bool defined() const {
    const auto& headers = located_.headers();
    const auto& keyValues = located_.keyValues();
    return std::any_of(headers.begin(), headers.end(), [](const auto& h) { return isServers(h.relation); }) ||
           std::any_of(keyValues.begin(), keyValues.end(),
                       [](const auto& k) { return isServers(k.relation) || !k.held.empty(); });
  }
  bool mentioned() const { return mention_ != std::string_view::npos; }

  // Where the server's own keys are read. The real table decides when there
  // is one. Else the places that define the server at its own level: an
  // inline table, its dotted key "command" and members of an inline
  // "mcp_servers" (never a sub-table, written any way, whose keys are its
  // own). Else, when the server is defined nowhere, the first mention of
  // the header (in a comment, say) up to the next header line.
  std::vector<std::string_view> ownTexts() const {
    const auto slice = [&](std::size_t begin, std::size_t end) { return text_.substr(begin, end - begin); };
    if (const TOMLSectionLocator::Header* table = located_.table()) return {slice(table->start, table->sectionEnd)};
    std::vector<std::string_view> texts;
    for (const TOMLSectionLocator::KeyValue& keyValue : located_.keyValues()) {
      if (keyValue.relation == Relation::same || isOwnCommand(keyValue)) {
        texts.push_back(slice(keyValue.start, keyValue.end));
      }
      for (const Range& held : keyValue.held) texts.push_back(slice(held.begin, held.end));
    }
    if (texts.empty() && !defined() && mentioned()) texts.push_back(slice(mention_, located_.markEnd()));
    return texts;
  }

  // The server's command as its own keys give it, read with its escapes:
  // in a table (or a mention), the first line that starts with "command";
  // written another way, the value of its dotted key "command".
  std::optional<std::string> command() const {
    if (located_.table() || (!defined() && mentioned())) {
      std::optional<std::string> value;
      eachLine(ownTexts(), [&](std::string_view line) {
        const std::size_t first = line.find_first_not_of(" \t");
        if (first == std::string_view::npos || !line.substr(first).starts_with("command")) return true;
        value = firstBasicString(line);
        return false;
      });
      return value;
    }
    for (const TOMLSectionLocator::KeyValue& keyValue : located_.keyValues()) {
      if (isOwnCommand(keyValue)) {
        const std::string_view value = text_.substr(keyValue.valueStart, keyValue.end - keyValue.valueStart);
        return value.starts_with('"') ? firstBasicString(value.substr(0, value.find_first_of("\r\n")))
                                      : std::nullopt;
      }
    }
    return std::nullopt;
  }

 private:
  // A dotted key that sets the server's command itself.
  bool isOwnCommand(const TOMLSectionLocator::KeyValue& keyValue) const {
    return keyValue.relation == Relation::descendant && !keyValue.deeper && located_.keyIs(keyValue.below, "command");
  }

  std::string_view text_;
  std::size_t mention_;
  std::array<std::string, 2> path_;
  TOMLSectionLocator located_;
};

// The length of the line end (LF or CRLF) that finishes just before `at`,
// or 0 when none does.
std::size_t lineEndBefore(std::string_view text, std::size_t at) {
  if (at == 0 || text[at - 1] != '\n') return 0;
  return at >= 2 && text[at - 2] == '\r' ? 2 : 1;
}

std::string compactSortedJSON(const nlohmann::json& value) { return UntypedJSON::write(value); }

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

std::string MCPConfigWriter::tomlHeader() const {
  // A name that is no bare key is written as a quoted one: bare, "qui.bo"
  // would be two keys.
  return "[mcp_servers." + (TOMLSectionLocator::isBareKey(serverName) ? serverName : tomlBasicString(serverName)) + "]";
}

std::string MCPConfigWriter::tomlSection() const {
  return tomlHeader() + "\ncommand = " + tomlBasicString(bridgePath) + "\nargs = []\n";
}

std::string MCPConfigWriter::mergeTOML(std::optional<std::string_view> existing, const MCPConfigPlan&) const {
  std::string section = tomlSection();
  if (!existing || existing->empty()) return section;
  const std::string_view text = *existing;
  const ServerTOML server(text, *this);
  if (!server.writable()) return std::string(text);
  const TOMLSectionLocator& located = server.located();
  std::string result;
  if (const TOMLSectionLocator::Header* table = located.table()) {
    // The old table runs to the next header line, however indented, which
    // follows the new table directly; sub-tables of the server stay.
    const std::size_t end = table->sectionEnd;
    result.reserve(text.size() + section.size());
    result.append(text.substr(0, table->start));
    result.append(section, 0, section.size() - 1);
    result.append(text.substr(end));
    if (!result.ends_with('\n')) result += '\n';
    return result;
  }
  // The server written another way (key/values with dotted keys, an inline
  // table) gives way to the table, which goes at the end where a header
  // cannot pull in keys that follow it.
  std::vector<Range> cuts;
  for (const TOMLSectionLocator::KeyValue& keyValue : located.keyValues()) {
    if (isServers(keyValue.relation)) cuts.push_back(wholeLines(text, keyValue));
  }
  result = without(text, std::move(cuts));
  if (result.empty()) return section;
  result.reserve(result.size() + section.size() + 2);
  if (!result.ends_with('\n')) result += '\n';
  result += '\n';
  result += section;
  return result;
}

bool MCPConfigWriter::isConfigured(std::optional<std::string_view> data, const MCPConfigPlan& plan) const {
  if (!data || !UnicodeText::isValidUTF8(*data)) return false;
  switch (plan.format.kind) {
    case Kind::command: return false;
    // The header anywhere in the text, a comment included, or the server
    // defined in any other way: this only tells whether the server was
    // ever named, not whether the file loads.
    case Kind::toml: {
      const ServerTOML server(*data, *this);
      return server.mentioned() || server.defined();
    }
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

MCPConfigWriter::EntryState MCPConfigWriter::entryState(std::optional<std::string_view> data,
                                                        const MCPConfigPlan& plan) const {
  if (!data || !UnicodeText::isValidUTF8(*data)) return EntryState::missing;
  switch (plan.format.kind) {
    case Kind::command: return EntryState::missing;
    case Kind::toml: {
      const ServerTOML server(*data, *this);
      if (!server.defined() && !server.mentioned()) return EntryState::missing;
      // What a merge would not rewrite is not the entry it writes.
      if (!server.writable()) return EntryState::different;
      const std::vector<std::string_view> texts = server.ownTexts();
      const std::string quoted = tomlBasicString(bridgePath);
      return std::any_of(texts.begin(), texts.end(),
                         [&](std::string_view text) { return text.find(quoted) != std::string_view::npos; })
                 ? EntryState::matches
                 : EntryState::different;
    }
    case Kind::jsonMcpServers: {
      const std::optional<nlohmann::json> root = readAgentJSON(*data);
      const nlohmann::json* entry = root ? serverEntry(*root, plan, serverName) : nullptr;
      if (!entry) return EntryState::missing;
      // A bare value where the entry object should be is no document of
      // its own, so it can only differ.
      if (!entry->is_object() && !entry->is_array()) return EntryState::different;
      try {
        return compactSortedJSON(*entry) == compactSortedJSON(jsonEntry(plan)) ? EntryState::matches
                                                                               : EntryState::different;
      } catch (const std::exception&) {
        return EntryState::different;
      }
    }
  }
  return EntryState::missing;
}

bool MCPConfigWriter::isStaleBridgeEntry(std::optional<std::string_view> data, const MCPConfigPlan& plan) const {
  if (!data || !plan.usesStdioBridge || !UnicodeText::isValidUTF8(*data)) return false;
  std::optional<std::string> command;
  switch (plan.format.kind) {
    case Kind::command: return false;
    case Kind::toml: {
      // Only an entry a merge rewrites can be repaired.
      const ServerTOML server(*data, *this);
      if (!server.writable()) return false;
      // Read with its escapes, like the bridge path it is compared with.
      command = server.command();
      break;
    }
    case Kind::jsonMcpServers: {
      const std::optional<nlohmann::json> root = readAgentJSON(*data);
      const nlohmann::json* entry = root ? serverEntry(*root, plan, serverName) : nullptr;
      if (!entry || !entry->is_object()) return false;
      const auto found = entry->find("command");
      if (found == entry->end()) return false;
      if (found->is_string()) {
        command = found->get<std::string>();
      } else if (found->is_array() && !found->empty() &&
                 std::all_of(found->begin(), found->end(), [](const nlohmann::json& e) { return e.is_string(); })) {
        command = found->front().get<std::string>();
      }
      break;
    }
  }
  // Only a path to this system's bridge can be stale; any other program
  // in the entry is the user's choice.
  return command && command->ends_with("/quibo-mcp") && *command != bridgePath;
}

std::optional<std::string> MCPConfigWriter::repaired(std::optional<std::string_view> data,
                                                     const MCPConfigPlan& plan) const {
  if (!isStaleBridgeEntry(data, plan)) return std::nullopt;
  std::string result;
  switch (plan.format.kind) {
    case Kind::command: return std::nullopt;
    case Kind::jsonMcpServers: result = mergeJSON(data, plan); break;
    case Kind::toml: result = mergeTOML(data, plan); break;
  }
  // The check may read a mention of the table in a comment where the file
  // has no table, or a server the writer cannot rewrite; a rewrite that
  // changes nothing is no repair.
  if (result == *data) return std::nullopt;
  return result;
}

std::optional<std::string> MCPConfigWriter::removeJSON(std::optional<std::string_view> existing,
                                                       const MCPConfigPlan& plan) const {
  if (plan.format.kind != Kind::jsonMcpServers) throw ConfigError(ConfigError::Kind::wrongFormat);
  if (!existing || existing->empty()) return std::nullopt;
  nlohmann::json root = UntypedJSON::parse(stripJSONComments(UnicodeText::scrubbedUTF8(*existing)));
  if (!root.is_object()) throw ConfigError(ConfigError::Kind::unreadable);
  if (!serverEntry(root, plan, serverName)) return std::nullopt;
  root[plan.format.key].erase(serverName);
  return UntypedJSON::write(root, prettyFileJSON);
}

std::optional<std::string> MCPConfigWriter::removeTOML(std::optional<std::string_view> existing,
                                                       const MCPConfigPlan&) const {
  if (!existing) return std::nullopt;
  const std::string_view text = *existing;
  const ServerTOML server(text, *this);
  const TOMLSectionLocator& located = server.located();
  std::vector<Range> cuts;
  // The server's table and its sub-tables, wherever they stand, each run of
  // them with the one blank line above it that a merge writes: no part of
  // the server stays behind to be read as a server without a command, and
  // the user's own blank lines stay.
  const std::vector<TOMLSectionLocator::Header>& headers = located.headers();
  for (std::size_t first = 0; first < headers.size(); ++first) {
    if (!isServers(headers[first].relation)) continue;
    std::size_t last = first;
    // Only headers that reach the server are kept: the next one follows
    // directly when it starts where this section ends.
    while (last + 1 < headers.size() && isServers(headers[last + 1].relation) &&
           headers[last + 1].lineStart == headers[last].sectionEnd + 1) {
      ++last;
    }
    std::size_t start = headers[first].lineStart;
    if (const std::size_t width = lineEndBefore(text, start); width > 0 && lineEndBefore(text, start - width) > 0) {
      start -= width;
    }
    std::size_t end = headers[last].sectionEnd;
    if (end < text.size() && text[end - 1] == '\r') --end;  // the CR belongs to the line end that stays
    cuts.push_back({start, end});
    first = last;
  }
  for (const TOMLSectionLocator::KeyValue& keyValue : located.keyValues()) {
    if (isServers(keyValue.relation)) cuts.push_back(wholeLines(text, keyValue));
  }
  if (cuts.empty()) return std::nullopt;
  return without(text, std::move(cuts));
}

std::optional<std::vector<std::string>> MCPConfigWriter::removeCommand(const MCPConfigPlan& plan) const {
  const std::vector<std::string>& line = plan.format.commandLine;
  if (plan.format.kind != Kind::command || line.empty() || line.front() != "claude") return std::nullopt;
  return std::vector<std::string>{"claude", "mcp", "remove", "--scope", "user", serverName};
}

bool MCPConfigWriter::claudeEntryMatches(std::string_view text) const {
  return text.find(httpURL) != std::string_view::npos;
}

std::vector<std::string> MCPConfigWriter::claudeAllowRules(std::span<const std::string> readOnlyToolNames) const {
  std::vector<std::string> rules;
  rules.reserve(readOnlyToolNames.size());
  for (const std::string& tool : readOnlyToolNames) rules.push_back("mcp__" + serverName + "__" + tool);
  return rules;
}

std::optional<std::string> MCPConfigWriter::mergeClaudeAllow(std::optional<std::string_view> existing,
                                                             std::span<const std::string> readOnlyToolNames) const {
  nlohmann::json root = nlohmann::json::object();
  if (existing && !existing->empty()) root = UntypedJSON::parse(*existing);
  if (!root.is_object()) throw ConfigError(ConfigError::Kind::unreadable);
  nlohmann::json& permissions = root["permissions"];
  if (permissions.is_null()) permissions = nlohmann::json::object();
  if (!permissions.is_object()) throw ConfigError(ConfigError::Kind::unreadable);
  nlohmann::json& allow = permissions["allow"];
  if (allow.is_null()) allow = nlohmann::json::array();
  if (!allow.is_array() ||
      !std::all_of(allow.begin(), allow.end(), [](const nlohmann::json& rule) { return rule.is_string(); })) {
    throw ConfigError(ConfigError::Kind::unreadable);
  }
  std::vector<std::string> missing;
  for (std::string& rule : claudeAllowRules(readOnlyToolNames)) {
    if (std::find(allow.begin(), allow.end(), rule) == allow.end()) missing.push_back(std::move(rule));
  }
  if (missing.empty()) return std::nullopt;
  for (std::string& rule : missing) allow.push_back(std::move(rule));
  return UntypedJSON::write(root, prettyFileJSON);
}

std::optional<std::string> MCPConfigWriter::removeClaudeAllow(std::optional<std::string_view> existing,
                                                              std::span<const std::string> readOnlyToolNames) const {
  if (!existing || existing->empty()) return std::nullopt;
  nlohmann::json root = UntypedJSON::parse(*existing);
  if (!root.is_object()) return std::nullopt;
  const auto permissions = root.find("permissions");
  if (permissions == root.end() || !permissions->is_object()) return std::nullopt;
  const auto allow = permissions->find("allow");
  if (allow == permissions->end() || !allow->is_array() ||
      !std::all_of(allow->begin(), allow->end(), [](const nlohmann::json& rule) { return rule.is_string(); })) {
    return std::nullopt;
  }
  const std::vector<std::string> rules = claudeAllowRules(readOnlyToolNames);
  nlohmann::json kept = nlohmann::json::array();
  for (const nlohmann::json& rule : *allow) {
    if (std::find(rules.begin(), rules.end(), rule.get<std::string>()) == rules.end()) kept.push_back(rule);
  }
  if (kept.size() == allow->size()) return std::nullopt;
  *allow = std::move(kept);
  return UntypedJSON::write(root, prettyFileJSON);
}

std::optional<ConfigPreview> MCPConfigWriter::preview(AgentClient client,
                                                      std::span<const std::string> readOnlyToolNames) const {
  const std::optional<MCPConfigPlan> found = plan(client);
  if (!found) return std::nullopt;
  ConfigPreview out;
  out.file = "~/" + found->path.value_or("");
  switch (found->format.kind) {
    case Kind::command: {
      // Shown, never run: the runner takes the argument list itself.
      out.file = "Terminal";
      std::string line = "$";
      for (const std::string& argument : found->format.commandLine) line += " " + argument;
      if (found->format.commandLine.empty()) line += " ";
      out.lines.push_back(std::move(line));
      if (!found->format.commandLine.empty() && found->format.commandLine.front() == "claude") {
        out.lines.push_back("~/" + std::string(claudeSettingsPath) + ": allow QUIBO's " +
                            std::to_string(claudeAllowRules(readOnlyToolNames).size()) + " read-only tools");
      }
      break;
    }
    case Kind::toml: out.lines = {tomlHeader(), "command = " + tomlBasicString(bridgePath), "args = []"}; break;
    case Kind::jsonMcpServers: {
      std::string entry;
      try {
        entry = compactSortedJSON(jsonEntry(*found));
      } catch (const std::exception&) {
        entry = "{}";
      }
      out.lines = {"\"" + found->format.key + "\": {", "  \"" + serverName + "\": " + entry, "}"};
      break;
    }
  }
  return out;
}

}  // namespace Kestrel
