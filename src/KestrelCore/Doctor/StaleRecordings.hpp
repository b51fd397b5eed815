#pragma once
// Which recording folders no running process owns any more. A folder is
// "screen", or "win-" or "display-" followed by the id of the process that
// recorded it, "-" and more. The host lists the folder and answers the
// process test; nothing here touches the disk or the process table.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Kestrel::StaleRecordings {

// The names to delete, in the order given. `isRunning` is asked at most once
// per name, and only about a name that carries a process id.
std::vector<std::string> select(const std::vector<std::string>& names,
                                const std::function<bool(std::int32_t pid)>& isRunning);

}  // namespace Kestrel::StaleRecordings
