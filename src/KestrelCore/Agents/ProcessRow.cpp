/*
 * Gives ProcessRow its record coding and a constructor that fills in a missing path.
 */
#include "KestrelCore/Agents/ProcessRow.hpp"

#include "KestrelProtocol/Internal/RecordCoding.hpp"

namespace Kestrel {

KESTREL_DEFINE_RECORD(ProcessRow, KESTREL_FIELD(pid), KESTREL_FIELD(ppid), KESTREL_FIELD(tty), KESTREL_FIELD(name),
                      KESTREL_FIELD(path))

ProcessRow ProcessRow::make(std::int64_t pid, std::int64_t ppid, std::optional<std::string> tty, std::string name,
                            std::optional<std::string> path) {
  // An absent path is replaced by the name, so make(…, "claude") stores "claude" as both name and
  // path.
  std::string storedPath = path ? std::move(*path) : name;
  return ProcessRow{pid, ppid, std::move(tty), std::move(name), std::move(storedPath)};
}

}  // namespace Kestrel
