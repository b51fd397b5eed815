#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "KestrelProtocol/Support/Record.hpp"

namespace Kestrel {

// A stall of the app's main thread.
struct Hitch {
  std::int64_t t = 0;
  std::int64_t ms = 0;

  KESTREL_RECORD(Hitch)
};

struct CrashInfo {
  std::string name;
  std::string reason;
  std::vector<std::string> stack;

  KESTREL_RECORD(CrashInfo)
};

// The app's health at capture.
struct Health {
  std::optional<double> memoryMB;
  std::optional<double> cpuPercent;
  std::vector<Hitch> hitches;
  std::optional<CrashInfo> crash;

  KESTREL_RECORD(Health)
};

}  // namespace Kestrel
