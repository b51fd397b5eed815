#pragma once
// Codex's configuration read back as a strict TOML reader reads it, for the
// tests and the fuzz target of the TOML writer.

#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include <toml++/toml.h>

namespace Kestrel::CodexConfigReading {

// None when the reader refuses the text.
inline std::optional<toml::table> read(std::string_view text) {
  try {
    return toml::parse(text);
  } catch (const toml::parse_error&) {
    return std::nullopt;
  }
}

// What a reader sees of the file apart from the server, written out so that
// two files compare as text (a NaN is not equal to itself as a value): the
// server taken out of "mcp_servers", or of each table of a list of them, and
// an emptied "mcp_servers" table dropped.
inline std::string besidesServer(toml::table table, std::string_view server) {
  if (toml::table* servers = table["mcp_servers"].as_table()) {
    servers->erase(server);
    if (servers->empty()) table.erase("mcp_servers");
  } else if (toml::array* list = table["mcp_servers"].as_array()) {
    list->for_each([&](toml::table& servers) { servers.erase(server); });
  }
  std::ostringstream out;
  out << table;
  return out.str();
}

}  // namespace Kestrel::CodexConfigReading
