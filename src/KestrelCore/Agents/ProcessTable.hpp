#pragma once
// The two process listings the host hands in: one row per process with its
// parent, terminal and executable path ("501 1 ttys003 /usr/local/bin/claude"),
// and one line per process with its whole argument line ("501 claude -p hi").
// Lines that do not fit are skipped; nothing here fails.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "KestrelCore/Agents/ProcessRow.hpp"

namespace Kestrel::ProcessTable {

// In line order. The terminal "??", "?" or "-" means none; the path keeps
// its inner spaces and loses the spaces and tabs around it.
std::vector<ProcessRow> parse(std::string_view listing);

// From process id to argument line, inner spaces kept; a later line for a
// process replaces an earlier one.
std::map<std::int64_t, std::string> parseArgs(std::string_view listing);

}  // namespace Kestrel::ProcessTable
