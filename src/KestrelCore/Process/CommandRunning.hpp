#pragma once
// What the library needs of a runner of outside command-line tools, so that
// another runner (a stand-in in tests, say) can take ProcessRunner's place.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Kestrel {

// How a tool's run ended: its exit status (or a code of the runner's own)
// and its standard output.
struct CommandResult {
  std::int32_t code = 0;
  std::string output;

  bool operator==(const CommandResult&) const = default;
};

class CommandRunning {
 public:
  using Seconds = std::chrono::duration<double>;

  virtual ~CommandRunning() = default;

  // Runs `tool` (a bare name, an absolute path or a relative path) with
  // `arguments` in `workingFolder` (the caller's own when absent) and blocks
  // until the result is known, at the latest about `timeout` after the call.
  // Never throws: failures are result codes.
  virtual CommandResult run(std::string_view tool, const std::vector<std::string>& arguments,
                            const std::optional<std::string>& workingFolder, Seconds timeout) const = 0;
};

}  // namespace Kestrel
