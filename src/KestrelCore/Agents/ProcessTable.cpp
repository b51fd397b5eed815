/*
 * Turns process information into ProcessRow values from two sources: text listings from the host,
 * parsed line by line with lines that do not fit dropped, and a /proc-style table read through
 * ProcListing. The table is wrapped in a KernelSource of three lookups, so rows() works with
 * anything that answers them. snapshot, arguments and commandLines each open the table afresh at
 * procRoot, and give none or an empty map when it cannot be opened.
 */
#include "KestrelCore/Agents/ProcessTable.hpp"

#include <cstring>

#include "KestrelCore/Agents/KernelProcessTable.hpp"
#include "KestrelCore/Agents/ListingFields.hpp"
#include "KestrelCore/Agents/SessionPaths.hpp"
#include "KestrelProtocol/Support/PathText.hpp"
#include "KestrelProtocol/Support/SeparatedText.hpp"

namespace Kestrel::ProcessTable {
namespace {

// Gives empty for text of only spaces and tabs; otherwise the slice from the first to the last
// other byte, so "  /bin/ls \t" gives "/bin/ls".
std::string_view trimmedSpacesAndTabs(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Where a device number is all bits set, in the 32 bits the kernel keeps.
bool isNoTerminal(std::int64_t device) { return device == 0 || device == -1 || device == 0xFFFFFFFF; }

// The lookups hold the table by reference, so the source must not outlive it. An empty argument
// vector is reported as none, which lets rows() fall back to the executable path.
KernelSource procSource(const ProcListing::Table& table) {
  return KernelSource{
      [&table](std::int32_t pid) -> std::optional<std::vector<std::string>> {
        std::optional<std::vector<std::string>> found = table.arguments(pid);
        if (found && found->empty()) return std::nullopt;
        return found;
      },
      [&table](std::int32_t pid) { return table.executable(pid); },
      [](std::int64_t device) { return terminalName(device); },
  };
}

}  // namespace

std::vector<ProcessRow> parse(std::string_view listing) {
  std::vector<ProcessRow> rows;
  ListingFields::forEachLine(listing, [&](std::string_view line) {
    std::string_view fields[4];
    // Splitting with a limit of four leaves the rest of the line, inner spaces included, in the
    // last field.
    if (ListingFields::split(line, fields, 4) < 4) return;
    const auto pid = ListingFields::decimal(fields[0]);
    const auto ppid = ListingFields::decimal(fields[1]);
    if (!pid || !ppid) return;
    std::optional<std::string> tty;
    if (fields[2] != "??" && fields[2] != "?" && fields[2] != "-") tty.emplace(fields[2]);
    const std::string_view path = trimmedSpacesAndTabs(fields[3]);
    // The name is the path's last component: "/usr/local/bin/claude" gives "claude".
    rows.push_back(ProcessRow{*pid, *ppid, std::move(tty), std::string(PathText::lastComponent(path)),
                              std::string(path)});
  });
  return rows;
}

std::map<std::int64_t, std::string> parseArgs(std::string_view listing) {
  std::map<std::int64_t, std::string> args;
  ListingFields::forEachLine(listing, [&](std::string_view line) {
    std::string_view fields[2];
    if (ListingFields::split(line, fields, 2) < 2) return;
    if (const auto pid = ListingFields::decimal(fields[0])) args.insert_or_assign(*pid, std::string(fields[1]));
  });
  return args;
}

std::vector<ProcessRow> rows(const std::vector<ProcListing::Entry>& records, const KernelSource& source) {
  std::vector<ProcessRow> rows;
  rows.reserve(records.size());
  for (const ProcListing::Entry& record : records) {
    if (record.pid <= 0) continue;
    std::optional<std::string> tty;
    // terminalName is asked only for a real device, and if it answers none for that device the row
    // still has no terminal.
    if (!isNoTerminal(record.terminal)) tty = source.terminalName(record.terminal);
    std::string path;
    // The emptiness check also covers a source that answers an empty vector rather than none. The
    // first argument wins even when it is a bare name such as "node".
    if (std::optional<std::vector<std::string>> arguments = source.arguments(record.pid);
        arguments && !arguments->empty()) {
      path = std::move(arguments->front());
    } else if (std::optional<std::string> executable = source.executablePath(record.pid)) {
      path = std::move(*executable);
    } else {
      path = record.command;
    }
    std::string name(PathText::lastComponent(path));
    rows.push_back(ProcessRow{record.pid, record.ppid, std::move(tty), std::move(name), std::move(path)});
  }
  return rows;
}

std::optional<std::vector<ProcessRow>> snapshot() { return snapshot(ProcListing::systemRoot); }

std::optional<std::vector<ProcessRow>> snapshot(const std::filesystem::path& procRoot) {
  const std::optional<ProcListing::Table> table = ProcListing::Table::open(procRoot);
  if (!table) return std::nullopt;
  return rows(table->entries(), procSource(*table));
}

std::optional<std::vector<std::string>> arguments(std::int32_t pid) { return arguments(pid, ProcListing::systemRoot); }

std::optional<std::vector<std::string>> arguments(std::int32_t pid, const std::filesystem::path& procRoot) {
  const std::optional<ProcListing::Table> table = ProcListing::Table::open(procRoot);
  if (!table) return std::nullopt;
  return procSource(*table).arguments(pid);
}

std::map<std::int32_t, std::string> commandLines(const std::vector<std::int32_t>& pids) {
  return commandLines(pids, ProcListing::systemRoot);
}

std::map<std::int32_t, std::string> commandLines(const std::vector<std::int32_t>& pids,
                                                 const std::filesystem::path& procRoot) {
  std::map<std::int32_t, std::string> lines;
  const std::optional<ProcListing::Table> table = ProcListing::Table::open(procRoot);
  if (!table) return lines;
  const KernelSource source = procSource(*table);
  for (const std::int32_t pid : pids) {
    // A process whose arguments cannot be read gets no entry rather than an empty line;
    // {"claude","-p","hi"} gives "claude -p hi".
    const std::optional<std::vector<std::string>> found = source.arguments(pid);
    if (!found) continue;
    lines.insert_or_assign(pid, SeparatedText::joined(*found, " "));
  }
  return lines;
}

std::optional<std::string> terminalName(std::int64_t device) {
  // The kernel's encoding of a device number: the major in bits 8 to 19, the
  // minor in bits 0 to 7 and 20 to 31.
  const auto bits = static_cast<std::uint64_t>(device);
  // Worked example: device 0x10882C has major 0x1088 & 0xFFF = 136, and minor 0x2C | 0x100 = 300,
  // which gives "pts/300".
  const std::uint64_t major = (bits >> 8) & 0xFFF;
  const std::uint64_t minor = (bits & 0xFF) | ((bits >> 12) & 0xFFF00);
  // Pseudo-terminal followers take eight majors from 136 on, 256 minors each.
  if (major >= 136 && major <= 143) return "pts/" + std::to_string((major - 136) * 256 + minor);
  // Major 4 below minor 64 is the virtual consoles; above it, serial lines.
  if (major == 4 && minor < 64) return "tty" + std::to_string(minor);
  return std::nullopt;
}

std::optional<std::vector<std::string>> parseArgumentArea(std::string_view area) {
  if (area.size() <= 8) return std::nullopt;
  std::int32_t count = 0;  // native byte order, as the kernel wrote it
  // memcpy rather than a pointer cast, because the area's bytes need not be aligned for a 32-bit
  // integer.
  std::memcpy(&count, area.data(), sizeof count);
  // The count is checked to be positive before the cast to unsigned, so a negative count cannot
  // wrap into a huge one.
  if (count <= 0) return std::nullopt;
  std::vector<std::string> found = KernelProcessTable::scanArgumentArea(area, static_cast<std::uint32_t>(count));
  if (found.empty()) return std::nullopt;
  return found;
}

}  // namespace Kestrel::ProcessTable
