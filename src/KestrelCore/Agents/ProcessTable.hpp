#pragma once
// The process table as rows: parsed from the two process listings the host
// hands in, or read straight from the kernel.
//
// The listings: one row per process with its parent, terminal and
// executable path ("501 1 ttys003 /usr/local/bin/claude"), and one line per
// process with its whole argument line ("501 claude -p hi"). Lines that do
// not fit are skipped; nothing here fails.
//
// The kernel reads take /proc here (or a tree laid out like it). Unlike the
// kernel process table beside it, which wants arguments to match on, these
// rows hold every process, zombies too: a parent that has not reaped its
// child yet still shows it.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "KestrelCore/Agents/ProcessRow.hpp"
#include "KestrelCore/Process/ProcListing.hpp"

namespace Kestrel::ProcessTable {

// In line order. The terminal "??", "?" or "-" means none; the path keeps
// its inner spaces and loses the spaces and tabs around it.
std::vector<ProcessRow> parse(std::string_view listing);

// From process id to argument line, inner spaces kept; a later line for a
// process replaces an earlier one.
std::map<std::int64_t, std::string> parseArgs(std::string_view listing);

// What a row needs beyond the kernel's record of a process, asked per
// process; each answers none when it cannot tell.
struct KernelSource {
  std::function<std::optional<std::vector<std::string>>(std::int32_t pid)> arguments;
  std::function<std::optional<std::string>(std::int32_t pid)> executablePath;
  std::function<std::optional<std::string>(std::int64_t device)> terminalName;
};

// One row per process with a positive id, in the records' order. The path is
// how the process was started (its first argument), else its executable,
// else its short name; a terminal device of 0 or all bits set is none.
std::vector<ProcessRow> rows(const std::vector<ProcListing::Entry>& records, const KernelSource& source);

// Every process whose record reads, in id order; none when the table cannot
// be listed at all.
std::optional<std::vector<ProcessRow>> snapshot();
std::optional<std::vector<ProcessRow>> snapshot(const std::filesystem::path& procRoot);

// The argument vector; none when it cannot be read or is empty.
std::optional<std::vector<std::string>> arguments(std::int32_t pid);
std::optional<std::vector<std::string>> arguments(std::int32_t pid, const std::filesystem::path& procRoot);

// Each id whose arguments read, with them joined by one space; the others are
// left out.
std::map<std::int32_t, std::string> commandLines(const std::vector<std::int32_t>& pids);
std::map<std::int32_t, std::string> commandLines(const std::vector<std::int32_t>& pids,
                                                 const std::filesystem::path& procRoot);

// Linux's name of a terminal device number under /dev: "pts/N" for a
// pseudo-terminal, "ttyN" for a virtual console; none for any other device.
std::optional<std::string> terminalName(std::int64_t device);

// A macOS argument area, read by the kernel process table's rules except
// what is refused: an area of 8 bytes or fewer, or one that yields no
// argument, is none, and the count has no cap but the data.
std::optional<std::vector<std::string>> parseArgumentArea(std::string_view area);

}  // namespace Kestrel::ProcessTable
