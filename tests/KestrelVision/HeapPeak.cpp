/*
 * Replaces every global operator new and delete so that each block's usable size is added to a
 * per-thread running total when it is handed out and subtracted when it is freed, with the highest
 * total also kept per thread. `during` sets that peak to the current total, runs the callback and
 * reports how far the peak rose. Small alignments go to malloc, larger ones to posix_memalign, and
 * every delete form ends in free, so each block returns to the allocator that made it.
 */
#include "HeapPeak.hpp"

#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <new>

namespace Kestrel::HeapPeak {
namespace {

// Per thread, so that a block is counted where it is made; a block freed on
// another thread would leave its bytes counted, which only makes a bound
// stricter.
thread_local std::int64_t heldByThisThread = 0;
// Only `allocate` raises this and only `during` lowers it.
thread_local std::int64_t peakOfThisThread = 0;

// malloc already gives this alignment, so requests up to it need no posix_memalign.
constexpr std::size_t plainAlignment = alignof(std::max_align_t);

void* allocate(std::size_t size, std::size_t alignment) noexcept {
  // A zero-byte new must still return a distinct non-null pointer, so one byte is asked for.
  if (size == 0) size = 1;
  void* memory = nullptr;
  if (alignment <= plainAlignment) {
    memory = std::malloc(size);
  } else if (::posix_memalign(&memory, alignment, size) != 0) {
    memory = nullptr;
  }
  if (memory) {
    // Usable size, not the requested size: a 20-byte request may count as 24. `release` reads the
    // same figure, so the two always cancel.
    heldByThisThread += static_cast<std::int64_t>(malloc_usable_size(memory));
    peakOfThisThread = std::max(peakOfThisThread, heldByThisThread);
  }
  return memory;
}

void* allocateOrThrow(std::size_t size, std::size_t alignment) {
  if (void* memory = allocate(size, alignment)) return memory;
  throw std::bad_alloc();
}

void release(void* memory) noexcept {
  if (!memory) return;
  // Read before free, because the size cannot be asked of a freed block.
  heldByThisThread -= static_cast<std::int64_t>(malloc_usable_size(memory));
  std::free(memory);
}

}  // namespace

std::int64_t during(const std::function<void()>& run) {
  const std::int64_t start = heldByThisThread;
  peakOfThisThread = start;
  run();
  // Example: 1000 bytes held at the start, then run allocates 300, frees it and allocates 100; the
  // peak is 1300 and the result is 300.
  return peakOfThisThread - start;
}

}  // namespace Kestrel::HeapPeak

// Every form is replaced, so that every block is counted and returns to the
// allocator that made it (a sanitizer's own included).
using Kestrel::HeapPeak::allocate;
using Kestrel::HeapPeak::allocateOrThrow;
using Kestrel::HeapPeak::plainAlignment;
using Kestrel::HeapPeak::release;

// The plain forms pass max_align_t's alignment and so take the malloc path.
void* operator new(std::size_t size) { return allocateOrThrow(size, plainAlignment); }
void* operator new[](std::size_t size) { return allocateOrThrow(size, plainAlignment); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size, plainAlignment); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size, plainAlignment); }
void* operator new(std::size_t size, std::align_val_t alignment) {
  return allocateOrThrow(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return allocateOrThrow(size, static_cast<std::size_t>(alignment));
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return allocate(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return allocate(size, static_cast<std::size_t>(alignment));
}

// Size and alignment arguments are ignored, since `release` takes the size from the block itself.
void operator delete(void* memory) noexcept { release(memory); }
void operator delete[](void* memory) noexcept { release(memory); }
void operator delete(void* memory, std::size_t) noexcept { release(memory); }
void operator delete[](void* memory, std::size_t) noexcept { release(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { release(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { release(memory); }
void operator delete(void* memory, std::align_val_t) noexcept { release(memory); }
void operator delete[](void* memory, std::align_val_t) noexcept { release(memory); }
void operator delete(void* memory, std::size_t, std::align_val_t) noexcept { release(memory); }
void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept { release(memory); }
void operator delete(void* memory, std::align_val_t, const std::nothrow_t&) noexcept { release(memory); }
void operator delete[](void* memory, std::align_val_t, const std::nothrow_t&) noexcept { release(memory); }
