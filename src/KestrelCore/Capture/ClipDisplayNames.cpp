/*
 * Names the Mac's displays for the clip source list and moves the one under the mouse to the
 * front.
 */
#include "KestrelCore/Capture/ClipDisplayNames.hpp"

#include <algorithm>

#include "KestrelProtocol/Support/UnicodeText.hpp"

namespace Kestrel::ClipDisplayNames {

std::string name(const ClipDisplayInfo& display, std::size_t displayCount) {
  if (displayCount <= 1) return std::string(onlyDisplay);
  const std::string_view trimmed = UnicodeText::trimmedWhiteSpace(display.name);
  return trimmed.empty() ? std::string("Display") : std::string(trimmed);
}

std::vector<ClipDisplayInfo> ordered(std::vector<ClipDisplayInfo> displays, std::optional<std::uint32_t> mouse) {
  if (!mouse) return displays;
  const auto under = std::find_if(displays.begin(), displays.end(),
                                  [&](const ClipDisplayInfo& display) { return display.id == *mouse; });
  // Rotating [begin, under+1) brings the match to the front and keeps the rest in order: ids 1,2,3
  // with mouse 3 give 3,1,2. With no match the range is empty and nothing moves.
  std::rotate(displays.begin(), under, under == displays.end() ? under : under + 1);
  return displays;
}

}  // namespace Kestrel::ClipDisplayNames
