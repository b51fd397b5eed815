// Agents' JSON configuration files (comments and trailing commas allowed):
// merging the server's entry either refuses with a typed error or gives a
// file that holds the entry, parses back and merges again to the same bytes.

#include <nlohmann/json.hpp>

#include "FuzzTarget.hpp"
#include "KestrelCore/Agents/MCPConfigWriter.hpp"
#include "KestrelProtocol/Support/CodingError.hpp"
#include "KestrelProtocol/Support/UntypedJSON.hpp"

KESTREL_FUZZ_TARGET(AgentConfigJSON) {
  using namespace Kestrel;
  static const MCPConfigWriter writer{"quibo", "http://127.0.0.1:47821/mcp", "/Users/me/.quibo/bin/quibo-mcp"};
  static const MCPConfigPlan zed = *writer.plan(AgentClient::zed);

  if (MCPConfigWriter::stripJSONComments(data).size() > data.size()) Fuzz::fail("stripping made the text longer");
  const bool wasConfigured = writer.isConfigured(data, zed);

  std::string merged;
  try {
    merged = writer.mergeJSON(data, zed);
  } catch (const MCPConfigWriter::ConfigError&) {
    return;
  } catch (const DecodingError&) {
    if (wasConfigured) Fuzz::fail("a configured file does not merge");
    return;
  } catch (const EncodingError&) {
    return;  // a number beyond what JSON can write back
  }
  if (!writer.isConfigured(merged, zed)) Fuzz::fail("the merged file does not hold the entry");
  nlohmann::json root;
  try {
    root = UntypedJSON::parse(merged);
  } catch (const DecodingError&) {
    Fuzz::fail("the merged file does not parse");
  }
  if (root["context_servers"]["quibo"] != writer.jsonEntry(zed)) Fuzz::fail("the entry is not the writer's");
  if (writer.mergeJSON(merged, zed) != merged) Fuzz::fail("merging twice changed the file");
}
