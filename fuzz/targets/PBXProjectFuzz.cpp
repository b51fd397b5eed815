// Xcode project files read from the user's disk: a text either parses or
// fails with a parse error, every node's range lies inside its parent's and
// inside the text, and no lookup fails.

#include <string>
#include <string_view>

#include "FuzzTarget.hpp"
#include "KestrelCore/Install/InstallerError.hpp"
#include "KestrelCore/Install/PBXProjectFile.hpp"

namespace Kestrel::PBXProjectFuzz {
namespace {

void checkRanges(const PBXNode& node, std::int64_t from, std::int64_t to) {
  if (node.start < from || node.end > to || node.start >= node.end) Fuzz::fail("a node outside its parent");
  for (const PBXElement& element : node.elements) {
    if (element.end < element.value->end || element.end > node.end) Fuzz::fail("an element end out of place");
    checkRanges(*element.value, node.start + 1, node.end - 1);
  }
  for (const PBXEntry& entry : node.entries) {
    if (entry.keyStart <= node.start || entry.value->start <= entry.keyStart || entry.end <= entry.value->end ||
        entry.end >= node.end) {
      Fuzz::fail("an entry out of place");
    }
    checkRanges(*entry.value, node.start + 1, node.end - 1);
  }
}

}  // namespace
}  // namespace Kestrel::PBXProjectFuzz

KESTREL_FUZZ_TARGET(PBXProject) {
  using namespace Kestrel;
  std::optional<PBXProjectFile> file;
  try {
    file.emplace(std::string(data));
  } catch (const InstallerError& error) {
    if (error.errorCase() != InstallerError::Case::parse) Fuzz::fail("a failure other than parse");
    return;
  }
  PBXProjectFuzz::checkRanges(file->root(), 0, static_cast<std::int64_t>(data.size()));
  if (file->objectOrder().size() != file->objectsEntry().value->entries.size()) Fuzz::fail("an object lost");
  for (const PBXProjectFile::Target& target : file->targets()) {
    for (const PBXProjectFile::Configuration& configuration : target.configurations) {
      (void)file->buildSetting("OTHER_LDFLAGS", target, configuration.name);
    }
  }
  for (const std::string& id : file->objectOrder()) (void)file->isa(id);
}
