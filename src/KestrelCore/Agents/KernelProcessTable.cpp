#include "KestrelCore/Agents/KernelProcessTable.hpp"

#include <cstring>

#include "KestrelCore/Process/ProcListing.hpp"
#include "KestrelProtocol/Support/UnicodeText.hpp"

namespace Kestrel::KernelProcessTable {
namespace {

// None for a process that is gone or a zombie. A zombie shows no arguments,
// and neither does a kernel thread or a program started without any: only
// then is the state worth reading.
std::optional<std::vector<std::string>> liveArguments(const ProcListing::Table& table, std::int32_t pid) {
  std::optional<std::vector<std::string>> arguments = table.arguments(pid);
  if (!arguments || !arguments->empty()) return arguments;
  const std::optional<ProcListing::Entry> entry = table.entry(pid);
  if (!entry || entry->isZombie()) return std::nullopt;
  return arguments;
}

}  // namespace

std::optional<std::vector<ProcessArgs>> snapshot() { return snapshot(ProcListing::systemRoot); }

std::optional<std::vector<ProcessArgs>> snapshot(const std::filesystem::path& procRoot) {
  const std::optional<ProcListing::Table> table = ProcListing::Table::open(procRoot);
  if (!table) return std::nullopt;
  std::vector<ProcessArgs> processes;
  for (const std::int32_t pid : table->processIDs()) {
    std::optional<std::vector<std::string>> arguments = liveArguments(*table, pid);
    if (!arguments) continue;
    processes.push_back(ProcessArgs{pid, std::move(*arguments)});
  }
  return processes;
}

std::optional<std::vector<std::string>> arguments(std::int32_t pid) {
  return arguments(pid, ProcListing::systemRoot);
}

std::optional<std::vector<std::string>> arguments(std::int32_t pid, const std::filesystem::path& procRoot) {
  const std::optional<ProcListing::Table> table = ProcListing::Table::open(procRoot);
  if (!table) return std::nullopt;
  return liveArguments(*table, pid);
}

std::optional<std::vector<std::string>> parseArgumentArea(std::string_view area) {
  if (area.size() <= 4) return std::nullopt;
  std::uint32_t count = 0;  // native byte order, as the kernel wrote it
  std::memcpy(&count, area.data(), sizeof count);
  if (count > maxArgumentCount) return std::nullopt;
  return scanArgumentArea(area, count);
}

std::vector<std::string> scanArgumentArea(std::string_view area, std::uint32_t count) {
  std::vector<std::string> arguments;
  std::size_t at = area.find('\0', 4);  // the end of the executable path
  if (at == std::string_view::npos) return arguments;
  at = area.find_first_not_of('\0', at);
  if (at == std::string_view::npos) return arguments;
  while (arguments.size() < count && at < area.size()) {
    std::size_t end = area.find('\0', at);
    if (end == std::string_view::npos) end = area.size();
    arguments.push_back(UnicodeText::scrubbedUTF8(area.substr(at, end - at)));
    at = end + 1;
  }
  return arguments;
}

}  // namespace Kestrel::KernelProcessTable
