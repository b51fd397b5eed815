#pragma once

#include "KestrelProtocol/Support/Record.hpp"

namespace Kestrel {

// A position in points.
struct Point {
  double x = 0;
  double y = 0;

  KESTREL_RECORD(Point)
};

}  // namespace Kestrel
