// Codex's TOML configuration: merging the server's table never fails; a
// merge that changes the text leaves the table there, written whole, and
// merging again changes nothing. A file a strict TOML reader accepts stays
// one it accepts through a merge and a removal, with every value that is
// not the server's kept, and a merge then a removal give it back. Removing
// only ever shortens the text; a repair settles after one rewrite.

#include "FuzzTarget.hpp"
#include "KestrelCore/Agents/CodexConfigReading.hpp"
#include "KestrelCore/Agents/MCPConfigWriter.hpp"
#include "KestrelProtocol/Support/UnicodeText.hpp"

KESTREL_FUZZ_TARGET(AgentConfigTOML) {
  using namespace Kestrel;
  using State = MCPConfigWriter::EntryState;
  // A path with the characters a TOML string must escape.
  static const MCPConfigWriter writer{"quibo", "http://127.0.0.1:47821/mcp", "/Users/me/\"odd\"\\bin\n/quibo-mcp"};
  static const MCPConfigPlan codex = *writer.plan(AgentClient::codex);
  static const std::string section = writer.tomlSection();

  const std::string merged = writer.mergeTOML(data, codex);
  const bool changed = merged != data;
  if (changed) {
    if (UnicodeText::isValidUTF8(data) && !writer.isConfigured(merged, codex)) Fuzz::fail("the table is not there");
    if (!merged.ends_with('\n')) Fuzz::fail("the merged file does not end with a line feed");
    if (merged.find(std::string_view(section).substr(0, section.size() - 1)) == std::string::npos) {
      Fuzz::fail("the section is not written whole");
    }
    if (writer.mergeTOML(merged, codex) != merged) Fuzz::fail("merging twice changed the file");
    if (!writer.removeTOML(merged, codex)) Fuzz::fail("a merged table cannot be removed");
  }

  writer.entryState(data, codex);
  const std::optional<std::string> removed = writer.removeTOML(data, codex);
  if (removed && removed->size() >= data.size()) Fuzz::fail("removing the table did not shorten the text");
  if (const std::optional<std::string> fixed = writer.repaired(data, codex)) {
    if (writer.repaired(fixed, codex)) Fuzz::fail("a repaired file asks for another repair");
  }

  const auto besides = [](const toml::table& table) { return CodexConfigReading::besidesServer(table, "quibo"); };
  const std::optional<toml::table> before = CodexConfigReading::read(data);
  if (!before) return;
  const std::optional<toml::table> after = CodexConfigReading::read(merged);
  if (!after) Fuzz::fail("a file the reader accepts was merged into one it refuses");
  if (changed) {
    if ((*after)["mcp_servers"]["quibo"]["command"].value<std::string>() != writer.bridgePath) {
      Fuzz::fail("the merged file does not start the bridge");
    }
    if (writer.entryState(merged, codex) != State::matches) Fuzz::fail("the merged entry does not match");
    if (besides(*after) != besides(*before)) Fuzz::fail("the merge changed a value that is not ours");
    const std::optional<std::string> unmerged = writer.removeTOML(merged, codex);
    if (!(*before)["mcp_servers"]["quibo"] && data.ends_with('\n') &&
        unmerged != data) {
      Fuzz::fail("a merge then a removal did not give the file back");
    }
  }
  if (removed) {
    const std::optional<toml::table> rest = CodexConfigReading::read(*removed);
    if (!rest) Fuzz::fail("a file the reader accepts lost the table and became one it refuses");
    if (besides(*rest) != besides(*before)) Fuzz::fail("the removal changed a value that is not ours");
    if ((*rest)["mcp_servers"]["quibo"]) Fuzz::fail("a removal left part of the server behind");
  }
}
