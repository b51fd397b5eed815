/*
 * Replaces every global operator new and delete so that each allocation request first bumps a
 * per-thread counter, then goes to malloc, or to posix_memalign when the alignment is larger than
 * max_align_t. Every delete form hands the block to free. count() reads only the calling thread's
 * counter, so a benchmark reads it before and after its loop and divides the difference. Throwing
 * forms turn a null result into std::bad_alloc, while nothrow forms return the null.
 */
#include "AllocationCounter.hpp"

#include <cstdlib>
#include <new>

namespace Kestrel::AllocationCounter {
namespace {

// Per thread, so the 4-thread benchmarks never contend on it and each thread's reading excludes
// the other threads' allocations.
thread_local std::uint64_t allocationsOfThisThread = 0;

}  // namespace

// Equal to max_align_t's alignment, so plain and nothrow requests always take the malloc branch.
constexpr std::size_t plainAlignment = alignof(std::max_align_t);

std::uint64_t count() noexcept { return allocationsOfThisThread; }

void* countedAllocation(std::size_t size, std::size_t alignment) noexcept {
  // Counted before allocating, so a request that fails still adds one.
  ++allocationsOfThisThread;
  // operator new must return a distinct non-null pointer even for zero bytes, and malloc(0) may
  // return null, which countedOrThrow would turn into bad_alloc.
  if (size == 0) size = 1;
  if (alignment <= alignof(std::max_align_t)) return std::malloc(size);
  void* memory = nullptr;
  // posix_memalign reports failure through its return value and leaves memory unset, so only a
  // zero result yields the pointer.
  return ::posix_memalign(&memory, alignment, size) == 0 ? memory : nullptr;
}

void* countedOrThrow(std::size_t size, std::size_t alignment) {
  if (void* memory = countedAllocation(size, alignment)) return memory;
  throw std::bad_alloc();
}

}  // namespace Kestrel::AllocationCounter

// Every form is replaced, so that whatever allocates is counted and every
// block returns to the allocator that made it (a sanitizer's own forms
// included).
using Kestrel::AllocationCounter::countedAllocation;
using Kestrel::AllocationCounter::countedOrThrow;
using Kestrel::AllocationCounter::plainAlignment;

void* operator new(std::size_t size) { return countedOrThrow(size, plainAlignment); }
void* operator new[](std::size_t size) { return countedOrThrow(size, plainAlignment); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return countedAllocation(size, plainAlignment); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return countedAllocation(size, plainAlignment);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
  return countedOrThrow(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return countedOrThrow(size, static_cast<std::size_t>(alignment));
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return countedAllocation(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return countedAllocation(size, static_cast<std::size_t>(alignment));
}

// Blocks from both malloc and posix_memalign are released by free, so the size and alignment
// arguments can be ignored; free of null does nothing, as delete of null requires.
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete(void* memory, std::align_val_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::align_val_t) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t, std::align_val_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept { std::free(memory); }
void operator delete(void* memory, std::align_val_t, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, std::align_val_t, const std::nothrow_t&) noexcept { std::free(memory); }
