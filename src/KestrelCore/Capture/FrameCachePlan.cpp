#include "KestrelCore/Capture/FrameCachePlan.hpp"

#include <algorithm>

namespace Kestrel::FrameCachePlan {

std::vector<std::int64_t> frames(const FrameClock& clock, double maxFullSeconds) {
  const std::int64_t step = maxFullSeconds >= clock.durationSeconds() ? 1 : 2;
  std::vector<std::int64_t> indexes;
  indexes.reserve(static_cast<std::size_t>(clock.lastFrame() / step + 1));
  // lastFrame is at least 0; the test before each step keeps it from passing
  // lastFrame, or the integer range.
  for (std::int64_t index = 0;; index += step) {
    indexes.push_back(index);
    if (index > clock.lastFrame() - step) break;
  }
  return indexes;
}

std::optional<std::int64_t> nearestCached(std::int64_t index, std::span<const std::int64_t> cached) {
  if (cached.empty()) return std::nullopt;
  const auto above = std::lower_bound(cached.begin(), cached.end(), index);
  if (above == cached.end()) return cached.back();
  if (above == cached.begin()) return *above;
  const std::int64_t below = *(above - 1);
  // Distances as unsigned: the list may span the whole integer range.
  const auto belowGap = static_cast<std::uint64_t>(index) - static_cast<std::uint64_t>(below);
  const auto aboveGap = static_cast<std::uint64_t>(*above) - static_cast<std::uint64_t>(index);
  return belowGap <= aboveGap ? below : *above;
}

}  // namespace Kestrel::FrameCachePlan
