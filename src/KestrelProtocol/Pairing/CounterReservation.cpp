/*
 * Hands out rising frame counters and reports each new block bound for the caller to store first.
 */
#include "KestrelProtocol/Pairing/CounterReservation.hpp"

#include <limits>

namespace Kestrel {
namespace {

std::int64_t saturatingAdd(std::int64_t value, std::int64_t amount) {
  std::int64_t sum = 0;
  return __builtin_add_overflow(value, amount, &sum) ? std::numeric_limits<std::int64_t>::max() : sum;
}

}  // namespace

CounterReservation::CounterReservation(std::int64_t persisted) {
  // Setting reservedUpTo equal to next makes the first take start a block: a stored 1 gives
  // counter 1 and a bound of 1025 to persist.
  next = persisted < 1 ? 1 : persisted;
  reservedUpTo = next;
}

CounterReservation::Taken CounterReservation::take() {
  Taken taken{next, std::nullopt};
  if (next >= reservedUpTo) {
    reservedUpTo = saturatingAdd(next, block);
    taken.persist = reservedUpTo;
  }
  next = saturatingAdd(next, 1);
  return taken;
}

}  // namespace Kestrel
