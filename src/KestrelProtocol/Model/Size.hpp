#pragma once

#include "KestrelProtocol/Support/Record.hpp"

namespace kestrel {

// A width and height in points.
struct Size {
  double width = 0;
  double height = 0;

  KESTREL_RECORD(Size)
};

}  // namespace kestrel
