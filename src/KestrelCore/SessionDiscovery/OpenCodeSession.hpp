#pragma once
// OpenCode's sessions, read from the rows of its database: the host runs
// the one fixed query below and hands over the rows as JSON.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "KestrelProtocol/Support/Date.hpp"
#include "KestrelProtocol/Support/Record.hpp"

namespace Kestrel {

struct OpenCodeSession {
  std::string id;
  std::optional<std::string> title;      // cleaned, never empty
  std::optional<std::string> directory;  // the session's folder
  std::optional<Date> updated;
  std::optional<Date> created;

  KESTREL_RECORD(OpenCodeSession)
};

namespace OpenCodeSessions {

// The 40 most recently updated top-level sessions that are not archived.
inline constexpr std::string_view query =
    "select id, title, directory, time_created, time_updated from session where time_archived is null and "
    "parent_id is null order by time_updated desc limit 40";

// The query's rows as a JSON array of objects named by column; anything
// else gives no sessions, and a row without a text id is skipped. Times
// are seconds or milliseconds since 1970.
std::vector<OpenCodeSession> parse(std::string_view rows);

}  // namespace OpenCodeSessions

}  // namespace Kestrel
