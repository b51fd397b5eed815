// Codex's TOML configuration, for a server name written as a bare key and
// one written as a quoted key: merging the server's table never fails; a
// merge that changes the text leaves the table there, written whole, and
// merging again changes nothing. A text a merge leaves as it is reads as
// matching only when it holds the table as written, which a strict reader
// reads as the server's. A stale entry is always repaired, and a repair
// settles after one rewrite. A file a strict TOML reader accepts stays one
// it accepts through a merge and a removal, with every value that is not
// the server's kept, and a merge then a removal give it back. Removing only
// ever shortens the text.

#include "FuzzTarget.hpp"
#include "KestrelCore/Agents/CodexConfigReading.hpp"
#include "KestrelCore/Agents/MCPConfigWriter.hpp"
#include "KestrelProtocol/Support/UnicodeText.hpp"

namespace {

using namespace Kestrel;
using State = MCPConfigWriter::EntryState;

void check(const MCPConfigWriter& writer, std::string_view data) {
  const MCPConfigPlan codex = *writer.plan(AgentClient::codex);
  const std::string section = writer.tomlSection();
  const std::string_view lines = std::string_view(section).substr(0, section.size() - 1);
  const std::string& name = writer.serverName;

  const std::string merged = writer.mergeTOML(data, codex);
  const bool changed = merged != data;
  const State state = writer.entryState(data, codex);
  if (changed) {
    if (UnicodeText::isValidUTF8(data) && !writer.isConfigured(merged, codex)) Fuzz::fail("the table is not there");
    if (!merged.ends_with('\n')) Fuzz::fail("the merged file does not end with a line feed");
    if (merged.find(lines) == std::string::npos) Fuzz::fail("the section is not written whole");
    if (writer.mergeTOML(merged, codex) != merged) Fuzz::fail("merging twice changed the file");
    if (!writer.removeTOML(merged, codex)) Fuzz::fail("a merged table cannot be removed");
  } else if (state == State::matches && data.find(lines) == std::string_view::npos) {
    Fuzz::fail("a text the merge leaves alone reads as matching without the table as written");
  }

  const std::optional<std::string> removed = writer.removeTOML(data, codex);
  if (removed && removed->size() >= data.size()) Fuzz::fail("removing the table did not shorten the text");
  const std::optional<std::string> fixed = writer.repaired(data, codex);
  if (writer.isStaleBridgeEntry(data, codex) && (!fixed || *fixed == data)) Fuzz::fail("a stale entry is not repaired");
  if (fixed && writer.repaired(fixed, codex)) Fuzz::fail("a repaired file asks for another repair");

  const auto besides = [&](const toml::table& table) { return CodexConfigReading::besidesServer(table, name); };
  const std::optional<toml::table> before = CodexConfigReading::read(data);
  if (!before) return;
  if (!changed && state == State::matches &&
      (*before)["mcp_servers"][name]["command"].value<std::string>() != writer.bridgePath) {
    Fuzz::fail("the entry reads as matching where the reader finds no such server");
  }
  const std::optional<toml::table> after = CodexConfigReading::read(merged);
  if (!after) Fuzz::fail("a file the reader accepts was merged into one it refuses");
  if (changed) {
    if ((*after)["mcp_servers"][name]["command"].value<std::string>() != writer.bridgePath) {
      Fuzz::fail("the merged file does not start the bridge");
    }
    if (writer.entryState(merged, codex) != State::matches) Fuzz::fail("the merged entry does not match");
    if (besides(*after) != besides(*before)) Fuzz::fail("the merge changed a value that is not ours");
    const std::optional<std::string> unmerged = writer.removeTOML(merged, codex);
    if (!(*before)["mcp_servers"][name] && data.ends_with('\n') && unmerged != data) {
      Fuzz::fail("a merge then a removal did not give the file back");
    }
  }
  if (removed) {
    const std::optional<toml::table> rest = CodexConfigReading::read(*removed);
    if (!rest) Fuzz::fail("a file the reader accepts lost the table and became one it refuses");
    if (besides(*rest) != besides(*before)) Fuzz::fail("the removal changed a value that is not ours");
    if ((*rest)["mcp_servers"][name]) Fuzz::fail("a removal left part of the server behind");
  }
}

}  // namespace

KESTREL_FUZZ_TARGET(AgentConfigTOML) {
  // A path with the characters a TOML string must escape.
  static const MCPConfigWriter bare{"quibo", "http://127.0.0.1:47821/mcp", "/Users/me/\"odd\"\\bin\n/quibo-mcp"};
  // A name that is no bare key, and a path a fuzzer can spell.
  static const MCPConfigWriter quoted{"qui.bo", "", "/b/quibo-mcp"};
  check(bare, data);
  check(quoted, data);
}
