#pragma once
// Which decoded frames the review keeps for instant scrubbing: every frame of
// a short clip, every second frame of a longer one.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "KestrelCore/Capture/FrameClock.hpp"

namespace Kestrel::FrameCachePlan {

// 0, s, 2s, … up to lastFrame; s is 1 when the clip lasts at most
// maxFullSeconds, else 2.
std::vector<std::int64_t> frames(const FrameClock& clock, double maxFullSeconds);

// The cached index closest to `index` (the lower on a tie); `cached` is
// ascending. None for an empty list.
std::optional<std::int64_t> nearestCached(std::int64_t index, std::span<const std::int64_t> cached);

}  // namespace Kestrel::FrameCachePlan
