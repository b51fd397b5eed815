#pragma once
// The message the Mac and a phone-side helper exchange to line their clocks
// up: {"type": "timeSync", "t0": ..., "t1": ...}, clock readings in
// milliseconds.

#include <optional>
#include <string>

#include "KestrelProtocol/Support/Record.hpp"

namespace Kestrel {

struct TimeSyncMessage {
  std::string type = "timeSync";  // required when read, but any text is kept
  double t0 = 0;
  std::optional<double> t1;  // never written as null; null reads as absent

  KESTREL_RECORD(TimeSyncMessage)
};

}  // namespace Kestrel
