#pragma once
// Parallel loops over indexes: the one way the library runs its own work on
// several threads at once.

#include <cstddef>
#include <functional>

namespace Kestrel::ParallelLoop {

// The cores this process may run on (its CPU affinity), at least 1.
unsigned availableCores() noexcept;

// Calls `body` once for every index in [0, count), on up to availableCores()
// threads, the caller's among them, and returns when every call has
// returned. Indexes are handed out in order, each to the next free thread.
// When a call throws, the indexes not yet handed out are skipped and the
// first exception is rethrown on the caller's thread.
void run(std::size_t count, const std::function<void(std::size_t)>& body);

}  // namespace Kestrel::ParallelLoop
