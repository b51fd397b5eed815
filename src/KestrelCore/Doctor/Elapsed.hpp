#pragma once
// How long ago a stored date was, against the `now` the host hands in. Dates
// are whole microseconds, so an age is exact (there is no age that is not a
// number), and a wider integer keeps the extremes of the range from
// overflowing. A date after now has a negative age: it is as recent as can be.

#include <cstdint>

#include "KestrelProtocol/Support/Date.hpp"

namespace Kestrel::Elapsed {

constexpr __int128 microseconds(Date from, Date to) {
  return static_cast<__int128>(to.microsecondsSince1970) - from.microsecondsSince1970;
}

// `to` lies less than `seconds` after `from`; any `to` before `from` does.
constexpr bool isUnder(Date from, Date to, std::int64_t seconds) {
  return microseconds(from, to) < static_cast<__int128>(seconds) * 1'000'000;
}

}  // namespace Kestrel::Elapsed
