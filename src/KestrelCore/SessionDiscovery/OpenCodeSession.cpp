/*
 * Turns the JSON rows of the fixed session query into OpenCodeSession records. The text is parsed
 * whole and checked to be an array of objects. Each row is then read by column name through two
 * small lookups that return pointers into the row rather than copies. Rows without a text id are
 * dropped, and every other column is optional on its own.
 */
#include "KestrelCore/SessionDiscovery/OpenCodeSession.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>

#include "KestrelCore/SessionDiscovery/SessionText.hpp"
#include "KestrelProtocol/Internal/RecordCoding.hpp"
#include "KestrelProtocol/Support/CodingError.hpp"
#include "KestrelProtocol/Support/UntypedJSON.hpp"

namespace Kestrel {

KESTREL_DEFINE_RECORD(OpenCodeSession, KESTREL_FIELD(id), KESTREL_FIELD(title), KESTREL_FIELD(directory),
                      KESTREL_FIELD(updated), KESTREL_FIELD(created))

namespace {

// Gives a pointer into the row, or null when the column is absent; a column holding JSON null
// still gives a pointer.
const nlohmann::json* openCodeColumn(const nlohmann::json& row, std::string_view name) {
  const auto found = row.find(name);
  return found != row.end() ? &*found : nullptr;
}

const std::string* openCodeText(const nlohmann::json& row, std::string_view name) {
  const nlohmann::json* value = openCodeColumn(row, name);
  return value && value->is_string() ? &value->get_ref<const std::string&>() : nullptr;
}

}  // namespace

std::vector<OpenCodeSession> OpenCodeSessions::parse(std::string_view rows) {
  nlohmann::json table;
  try {
    table = UntypedJSON::parse(rows);
  } catch (const DecodingError&) {
    return {};
  }
  // One bad row spoils the whole table: a non-array, or any element that is not an object, gives
  // no sessions at all rather than skipping that row.
  if (!table.is_array() || !std::all_of(table.begin(), table.end(), [](const auto& row) { return row.is_object(); })) {
    return {};
  }
  std::vector<OpenCodeSession> sessions;
  for (const auto& row : table) {
    const std::string* id = openCodeText(row, "id");
    if (!id) continue;
    OpenCodeSession session{.id = *id};
    if (const std::string* title = openCodeText(row, "title")) {
      // A title that cleans down to nothing, only spaces or control characters say, leaves title
      // unset.
      if (std::string cleaned = SessionText::cleanTitle(*title); !cleaned.empty()) session.title = std::move(cleaned);
    }
    if (const std::string* directory = openCodeText(row, "directory")) session.directory = *directory;
    session.updated = SessionText::date(openCodeColumn(row, "time_updated"));
    session.created = SessionText::date(openCodeColumn(row, "time_created"));
    sessions.push_back(std::move(session));
  }
  return sessions;
}

}  // namespace Kestrel
