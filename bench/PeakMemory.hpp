#pragma once
// The process's resident memory as Linux reports it, for benchmarks that
// state how much memory an operation needs at its peak.

#include <malloc.h>

#include <fstream>
#include <string>

namespace Kestrel::bench {

// A "VmRSS" or "VmHWM" line of /proc/self/status, in KiB.
inline long statusKiB(const std::string& key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with(key + ":")) return std::stol(line.substr(key.size() + 1));
  }
  return 0;
}

// How far the process's peak resident memory rose, in bytes, while `run`
// ran. Free heap is handed back first and the peak reset through
// /proc/self/clear_refs, so memory an earlier run left in the allocator does
// not hide the rise.
template <class Run>
double peakRiseBytes(Run&& run) {
  malloc_trim(0);
  std::ofstream("/proc/self/clear_refs") << "5";
  const long before = statusKiB("VmRSS");
  run();
  return static_cast<double>(statusKiB("VmHWM") - before) * 1024.0;
}

}  // namespace Kestrel::bench
