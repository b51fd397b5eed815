#pragma once
// How many heap allocations the calling thread has made, for benchmarks that
// state what an operation allocates. The count comes from this program's
// replacement of the global allocation functions (AllocationCounter.cpp),
// which only adds a per-thread increment to the system allocator.

#include <cstdint>

namespace Kestrel::AllocationCounter {

std::uint64_t count() noexcept;

}  // namespace Kestrel::AllocationCounter
