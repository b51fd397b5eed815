#pragma once
// What the Mac's displays are called in a list of clip sources.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "KestrelCore/Capture/ClipDisplayInfo.hpp"

namespace Kestrel::ClipDisplayNames {

inline constexpr std::string_view onlyDisplay = "This Mac's screen";

// With one display (or none) it is the Mac's screen, whatever its name;
// otherwise its trimmed name, or "Display". Equal names are told apart by the
// source's ordinal, not here.
std::string name(const ClipDisplayInfo& display, std::size_t displayCount);

// The first display with the mouse's id moved to the front, the others in
// their order; unchanged without an id or when no display has it.
std::vector<ClipDisplayInfo> ordered(std::vector<ClipDisplayInfo> displays, std::optional<std::uint32_t> mouse);

}  // namespace Kestrel::ClipDisplayNames
