#pragma once
// One running process and how it was started: its id and its argument
// vector, the first element being the program as it was started (a full
// path or a bare name). The host builds these from the kernel's table or
// by hand.

#include <cstdint>
#include <string>
#include <vector>

namespace Kestrel {

struct ProcessArgs {
  std::int32_t pid = 0;
  std::vector<std::string> arguments;

  // Byte for byte: arguments are what the program was handed, not text to
  // be read alike.
  bool operator==(const ProcessArgs&) const = default;
};

}  // namespace Kestrel
