// Codex's TOML configuration: merging the server's table never fails, leaves
// the table findable, and merging again changes nothing.

#include "FuzzTarget.hpp"
#include "KestrelCore/Agents/MCPConfigWriter.hpp"
#include "KestrelProtocol/Support/UnicodeText.hpp"

KESTREL_FUZZ_TARGET(AgentConfigTOML) {
  using namespace Kestrel;
  // A path with the characters a TOML string must escape.
  static const MCPConfigWriter writer{"quibo", "http://127.0.0.1:47821/mcp", "/Users/me/\"odd\"\\bin\n/quibo-mcp"};
  static const MCPConfigPlan codex = *writer.plan(AgentClient::codex);

  const bool wasConfigured = writer.isConfigured(data, codex);
  const std::string merged = writer.mergeTOML(data, codex);
  if (UnicodeText::isValidUTF8(data) && !writer.isConfigured(merged, codex)) Fuzz::fail("the table is not there");
  if (wasConfigured && !writer.isConfigured(merged, codex)) Fuzz::fail("a configured file lost its table");
  if (!merged.ends_with('\n')) Fuzz::fail("the merged file does not end with a line feed");
  if (merged.find(writer.tomlSection().substr(0, writer.tomlSection().size() - 1)) == std::string::npos) {
    Fuzz::fail("the section is not written whole");
  }
  if (writer.mergeTOML(merged, codex) != merged) Fuzz::fail("merging twice changed the file");
}
