/*
 * Computes the seconds between two dates from their microsecond counts. It falls back to
 * floating-point subtraction when the integer difference overflows.
 */
#include "KestrelCore/Capture/VideoSegment.hpp"

#include <cstdint>

namespace Kestrel {

double VideoSegment::seconds(Date from, Date to) {
  std::int64_t micros = 0;
  if (!__builtin_sub_overflow(to.microsecondsSince1970, from.microsecondsSince1970, &micros)) {
    return static_cast<double>(micros) / 1e6;
  }
  // On overflow each count is converted to double before subtracting. The result is no longer
  // exact to the microsecond but stays finite with the right sign.
  return (static_cast<double>(to.microsecondsSince1970) - static_cast<double>(from.microsecondsSince1970)) / 1e6;
}

}  // namespace Kestrel
