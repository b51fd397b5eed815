#pragma once
// One row of the Mac's process table, as the host lists it.

#include <cstdint>
#include <optional>
#include <string>

#include "KestrelProtocol/Support/Record.hpp"

namespace Kestrel {

struct ProcessRow {
  std::int64_t pid = 0;
  std::int64_t ppid = 0;
  std::optional<std::string> tty;  // the controlling terminal; absent when the process has none
  std::string name;                // the executable's name
  std::string path;                // the executable's path

  // An absent path is stored as the name, so that every row has one.
  static ProcessRow make(std::int64_t pid, std::int64_t ppid, std::optional<std::string> tty, std::string name,
                         std::optional<std::string> path = std::nullopt);

  KESTREL_RECORD(ProcessRow)
};

}  // namespace Kestrel
