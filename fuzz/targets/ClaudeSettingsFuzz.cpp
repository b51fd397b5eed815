// Claude Code's user settings: allowing the read-only tools either refuses
// with an error or gives a file that allows them all, keeps every rule the
// user had, and asks for nothing more; taking them out again leaves none of
// them and nothing more to take out.

#include <algorithm>

#include <nlohmann/json.hpp>

#include "FuzzTarget.hpp"
#include "KestrelCore/Agents/MCPConfigWriter.hpp"
#include "KestrelProtocol/Support/CodingError.hpp"
#include "KestrelProtocol/Support/UntypedJSON.hpp"

KESTREL_FUZZ_TARGET(ClaudeSettings) {
  using namespace Kestrel;
  static const MCPConfigWriter writer{"quibo", "http://127.0.0.1:47821/mcp", "/Users/me/.quibo/bin/quibo-mcp"};
  static const std::vector<std::string> tools = {"quibo_get_ticket", "quibo_list_tickets", "quibo_ping"};

  std::optional<std::string> merged;
  try {
    merged = writer.mergeClaudeAllow(data, tools);
    writer.removeClaudeAllow(data, tools);
  } catch (const MCPConfigWriter::ConfigError&) {
    return;
  } catch (const DecodingError&) {
    return;
  } catch (const EncodingError&) {
    return;
  }
  if (!merged) return;
  const nlohmann::json root = UntypedJSON::parse(*merged);
  const nlohmann::json& allow = root.at("permissions").at("allow");
  for (const std::string& rule : writer.claudeAllowRules(tools)) {
    if (std::find(allow.begin(), allow.end(), rule) == allow.end()) Fuzz::fail("a rule is not allowed");
  }
  if (writer.mergeClaudeAllow(merged, tools)) Fuzz::fail("merging twice changed the file");
  const std::optional<std::string> removed = writer.removeClaudeAllow(merged, tools);
  if (!removed) Fuzz::fail("the merged rules cannot be removed");
  if (writer.removeClaudeAllow(removed, tools)) Fuzz::fail("removed rules are removed again");
}
