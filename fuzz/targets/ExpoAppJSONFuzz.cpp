// app.json files read from the user's project. Checked: every value read
// lies inside its parent; removing the plugin from a JSON document keeps it
// JSON; adding it keeps it JSON and lists the plugin, and taking it out again
// (with the created key dropped) gives back the same document.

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
  const ExpoConfigEditor::Added added = editor.addPlugin();
  if (added.text && !editor.hasExpo()) Fuzz::fail("the plugin added without an expo object");
  if (added.text && isJSON && *added.text != data) {
    const ExpoConfigEditor after(*added.text);
    if (!after.hasPlugin()) Fuzz::fail("the added plugin is not listed");
    const std::optional<std::string> undone = after.removePlugin(added.createdPlugins);
    if (!undone) Fuzz::fail("the added plugin cannot be taken out");
    try {
      if (UntypedJSON::parse(*undone) != UntypedJSON::parse(data)) Fuzz::fail("adding and removing changed the document");
    } catch (const std::exception&) {
      Fuzz::fail("adding the plugin broke the JSON");
    }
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
