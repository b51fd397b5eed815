// The stdio framer fed a stream cut into reads at arbitrary places: the
// lines it yields never depend on where the reads were cut.

#include <string>
#include <vector>

#include "FuzzTarget.hpp"
#include "bridge/StdioFramer.hpp"

namespace Kestrel::StdioFramerFuzz {
namespace {

// Small, so that over-long lines and their skipping are reached often.
constexpr std::size_t maxLine = 64;

struct Outcome {
  std::vector<std::string> lines;
  std::size_t discarded = 0;
  bool operator==(const Outcome&) const = default;
};

Outcome feed(std::string_view stream, std::size_t readSize) {
  StdioFramer framer(maxLine);
  Outcome outcome;
  for (std::size_t at = 0; at < stream.size(); at += readSize) {
    for (std::string& line : framer.push(stream.substr(at, readSize))) outcome.lines.push_back(std::move(line));
    outcome.discarded += framer.takeDiscardedLines();
  }
  return outcome;
}

}  // namespace
}  // namespace Kestrel::StdioFramerFuzz

KESTREL_FUZZ_TARGET(StdioFramer) {
  using namespace Kestrel::StdioFramerFuzz;
  if (data.empty()) return;
  const std::size_t readSize = 1 + static_cast<unsigned char>(data[0]) % 23;
  const std::string_view stream = data.substr(1);
  const Outcome whole = feed(stream, stream.size() + 1);
  if (!(feed(stream, readSize) == whole)) Kestrel::Fuzz::fail("lines depend on how reads are cut");
  for (const std::string& line : whole.lines) {
    if (line.find('\n') != std::string::npos) Kestrel::Fuzz::fail("a line holds a line feed");
    if (line.size() > maxLine) Kestrel::Fuzz::fail("a line is over the limit");
    if (line.find_first_not_of(" \t") == std::string::npos) Kestrel::Fuzz::fail("a blank line was yielded");
  }
}
