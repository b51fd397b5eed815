#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "KestrelProtocol/Model/Rect.hpp"
#include "KestrelProtocol/Support/Record.hpp"

namespace Kestrel {

// One circle the developer drew on the captured screen.
struct Mark {
  std::vector<Point> points;
  Rect bounds;  // Rect::bounding(points) unless given
  std::optional<std::int64_t> frameIndex;
  std::optional<std::string> note;
  std::optional<std::int64_t> clipMs;

  // Bounds, when not given, are the smallest rectangle holding the points;
  // given bounds are kept even when they do not hold them.
  static Mark make(std::vector<Point> points, std::optional<Rect> bounds = std::nullopt,
                   std::optional<std::int64_t> frameIndex = std::nullopt,
                   std::optional<std::string> note = std::nullopt,
                   std::optional<std::int64_t> clipMs = std::nullopt);

  KESTREL_RECORD(Mark)
};

}  // namespace Kestrel
