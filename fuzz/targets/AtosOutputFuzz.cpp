// What atos prints for a phone's call-site addresses, and the storyboard
// references phones send: every location found names a source file of one of
// atos' five languages with a line number, never more than one per line, and
// every storyboard id has the object id's shape.

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "FuzzTarget.hpp"
#include "KestrelCore/Enricher/Enricher.hpp"
#include "KestrelProtocol/Support/UnicodeText.hpp"

namespace Kestrel::AtosOutputFuzz {
namespace {

bool isIDCharacter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

}  // namespace
}  // namespace Kestrel::AtosOutputFuzz

KESTREL_FUZZ_TARGET(AtosOutput) {
  using namespace Kestrel;
  static constexpr std::array<std::string_view, 5> extensions = {".swift", ".m", ".mm", ".c", ".cpp"};
  const std::string_view text = data;  // any bytes: the runner's decoding is not relied on

  const std::vector<SourceLocation> locations = Enricher::parseAtos(text);
  if (locations.size() > static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1) {
    Fuzz::fail("more locations than lines");
  }
  for (const SourceLocation& location : locations) {
    if (location.line < 0 || location.column) Fuzz::fail("a location without a plain line number");
    if (location.file.find_first_of("()\n") != std::string::npos) Fuzz::fail("a file holding a parenthesis");
    if (std::none_of(extensions.begin(), extensions.end(), [&](std::string_view e) { return location.file.ends_with(e); })) {
      Fuzz::fail("a file of another language");
    }
    if (!UnicodeText::isValidUTF8(location.file)) Fuzz::fail("a file that is not UTF-8");
  }

  for (const std::string& id : Enricher::storyboardIDs(text)) {
    const bool shaped = id.size() == 10 && id[3] == '-' && id[6] == '-' &&
                        std::all_of(id.begin(), id.begin() + 3, AtosOutputFuzz::isIDCharacter) &&
                        std::all_of(id.begin() + 4, id.begin() + 6, AtosOutputFuzz::isIDCharacter) &&
                        std::all_of(id.begin() + 7, id.end(), AtosOutputFuzz::isIDCharacter);
    if (!shaped) Fuzz::fail("a storyboard id of another shape");
  }
}
