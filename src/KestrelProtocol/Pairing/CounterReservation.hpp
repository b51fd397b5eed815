#pragma once
// Frame counters that survive restarts: counters are handed out from blocks of
// 1024, and the end of each new block is stored before any counter of it is
// used, so after a restart from the last stored bound no counter repeats.

#include <cstdint>
#include <optional>

namespace Kestrel {

struct CounterReservation {
  static constexpr std::int64_t block = 1024;

  struct Taken {
    std::int64_t counter = 0;
    std::optional<std::int64_t> persist;  // the new bound to store first, when a block starts

    bool operator==(const Taken&) const = default;
  };

  std::int64_t next = 1;
  std::int64_t reservedUpTo = 1;  // end (exclusive) of the stored block

  // A stored bound below 1 counts as 1.
  explicit CounterReservation(std::int64_t persisted);

  // Near the largest integer the bound and the counter stop rising instead
  // of overflowing; an opener then refuses the repeated counter.
  Taken take();
};

}  // namespace Kestrel
