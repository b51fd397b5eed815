#pragma once

#include "KestrelProtocol/Support/Record.hpp"

namespace Kestrel {

// A width and height in points.
struct Size {
  double width = 0;
  double height = 0;

  KESTREL_RECORD(Size)
};

}  // namespace Kestrel
