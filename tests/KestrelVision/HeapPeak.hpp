#pragma once
// The most heap memory the calling thread held at once while an operation
// ran, for tests that bound an operation's memory. The figure comes from
// this program's replacement of the global allocation functions
// (HeapPeak.cpp), which counts the usable size of every block.

#include <cstdint>
#include <functional>

namespace Kestrel::HeapPeak {

// The highest the thread's heap stood while `run` ran, in bytes above where
// it stood when `run` started.
std::int64_t during(const std::function<void()>& run);

}  // namespace Kestrel::HeapPeak
