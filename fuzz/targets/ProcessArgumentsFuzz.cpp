// What the kernel hands back about other processes, which those processes
// wrote themselves: a macOS argument area, a /proc stat line and a /proc
// cmdline. Any bytes give an answer, never a crash, and every text that comes
// out is valid UTF-8 within the promised bounds.

#include <algorithm>
#include <cstring>
#include <limits>

#include "FuzzTarget.hpp"
#include "KestrelCore/Agents/KernelProcessTable.hpp"
#include "KestrelCore/Agents/ProcessTable.hpp"
#include "KestrelCore/Process/ProcListing.hpp"
#include "KestrelProtocol/Support/UnicodeText.hpp"

KESTREL_FUZZ_TARGET(ProcessArguments) {
  using namespace Kestrel;
  if (const auto arguments = KernelProcessTable::parseArgumentArea(data)) {
    std::uint32_t count = 0;
    std::memcpy(&count, data.data(), sizeof count);
    if (arguments->size() > count) Fuzz::fail("more arguments than the count");
    for (const std::string& argument : *arguments) {
      if (!UnicodeText::isValidUTF8(argument)) Fuzz::fail("an argument is not valid UTF-8");
    }
  } else if (data.size() > 4) {
    std::uint32_t count = 0;
    std::memcpy(&count, data.data(), sizeof count);
    if (count <= KernelProcessTable::maxArgumentCount) Fuzz::fail("a readable area was refused");
  }

  // The rows' reading of the same area refuses more but scans it the same
  // way: what it gives begins what a scan without a count limit gives.
  if (const auto forRows = ProcessTable::parseArgumentArea(data)) {
    if (data.size() <= 8 || forRows->empty()) Fuzz::fail("the rows took an area they refuse");
    const auto scanned = KernelProcessTable::scanArgumentArea(data, std::numeric_limits<std::uint32_t>::max());
    if (forRows->size() > scanned.size() || !std::equal(forRows->begin(), forRows->end(), scanned.begin()))
      Fuzz::fail("the rows read an area differently");
  }

  if (const auto entry = ProcListing::parseStat(data)) {
    if (!UnicodeText::isValidUTF8(entry->command)) Fuzz::fail("a command name is not valid UTF-8");
  }

  const std::vector<std::string> split = ProcListing::splitArguments(data);
  std::size_t nuls = 0;
  for (const char c : data) nuls += c == '\0' ? 1 : 0;
  const std::size_t expected = data.empty() ? 0 : nuls + (data.back() == '\0' ? 0 : 1);
  if (split.size() != expected) Fuzz::fail("cmdline split into the wrong number of arguments");
}
