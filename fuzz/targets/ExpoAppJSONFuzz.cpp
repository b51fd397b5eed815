// app.json files read from the user's project. Checked: every value read
// lies inside its parent; removing the plugin from a JSON document keeps it
// JSON.

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "FuzzTarget.hpp"
#include "KestrelCore/Installers/ReactNative/ExpoConfigEditor.hpp"
#include "KestrelProtocol/Support/UntypedJSON.hpp"

namespace Kestrel::ExpoAppJSONFuzz {
namespace {

void checkRanges(const ExpoConfigEditor::Node& node, std::size_t from, std::size_t to) {
  if (node.start < from || node.end > to || node.start >= node.end) Fuzz::fail("a value outside its parent");
  for (const ExpoConfigEditor::Node& element : node.elements) checkRanges(element, node.start + 1, node.end - 1);
  for (const ExpoConfigEditor::Member& member : node.members) {
    if (member.keyStart <= node.start || member.keyStart >= member.value.start) Fuzz::fail("a key out of place");
    checkRanges(member.value, node.start + 1, node.end - 1);
  }
}

}  // namespace
}  // namespace Kestrel::ExpoAppJSONFuzz

KESTREL_FUZZ_TARGET(ExpoAppJSON) {
  using namespace Kestrel;
  const ExpoConfigEditor editor{std::string(data)};
  const std::optional<ExpoConfigEditor::Node> document = editor.document();
  if (document) ExpoAppJSONFuzz::checkRanges(*document, 0, data.size());
  bool isJSON = true;
  try {
    (void)UntypedJSON::parse(data);
  } catch (const std::exception&) {
    isJSON = false;
  }
  for (const bool drop : {false, true}) {
    const std::optional<std::string> removed = editor.removePlugin(drop);
    if (!removed || !isJSON) continue;
    try {
      (void)UntypedJSON::parse(*removed);
    } catch (const std::exception&) {
      Fuzz::fail("removing the plugin broke the JSON");
    }
  }
}
