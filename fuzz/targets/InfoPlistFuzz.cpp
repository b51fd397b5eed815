// Info.plist files read from the user's project: a text either scans or
// fails with the editor's own errors, every element lies inside its parent,
// and adding nothing gives back the same bytes or a validation failure.

#include <string>
#include <string_view>

#include "FuzzTarget.hpp"
#include "KestrelCore/Install/InfoPlistEditor.hpp"
#include "KestrelCore/Install/InstallerError.hpp"

namespace Kestrel::InfoPlistFuzz {
namespace {

void checkRanges(const InfoPlistEditor::Element& e, std::int64_t from, std::int64_t to) {
  if (e.start < from || e.end > to || e.start >= e.contentStart || e.contentStart > e.contentEnd ||
      e.contentEnd > e.end) {
    Fuzz::fail("an element outside its parent");
  }
  for (const InfoPlistEditor::Element& child : e.children) checkRanges(child, e.contentStart, e.contentEnd);
}

}  // namespace
}  // namespace Kestrel::InfoPlistFuzz

KESTREL_FUZZ_TARGET(InfoPlist) {
  using namespace Kestrel;
  try {
    const InfoPlistEditor editor{std::string(data)};
    InfoPlistFuzz::checkRanges(editor.top(), 0, static_cast<std::int64_t>(data.size()));
    for (const InfoPlistEditor::Entry& entry : editor.entries()) {
      if (entry.keyElement->end > entry.value->start) Fuzz::fail("a value before its key");
    }
    if (editor.adding({}, {}).text != data) Fuzz::fail("adding nothing changed the text");
  } catch (const InstallerError& error) {
    if (error.errorCase() != InstallerError::Case::parse && error.errorCase() != InstallerError::Case::unsupported) {
      Fuzz::fail("a failure of another kind");
    }
  }
}
