#pragma once
// Small operations shared by every reader of agents' conversation records:
// JSON lines, one-line titles and the one timestamp reader.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "KestrelProtocol/Support/Date.hpp"

namespace Kestrel::SessionDiscovery {

// The lines of the text that hold a JSON object ({} too), in order. A line
// feed splits, except directly after a carriage return (the pair is one
// character); lines that are not JSON, not UTF-8, nest too deep or hold
// another kind of value are skipped.
std::vector<nlohmann::json> jsonLines(std::string_view text);

// The same objects handed over one at a time and dropped after the visit, so
// a log of any size never exists as values all at once.
void forEachJSONLine(std::string_view text, const std::function<void(nlohmann::json&)>& visit);

inline constexpr std::size_t clipLength = 60;

// The first non-empty line (the whole text when there is none), cut to 57
// user-perceived characters and "..." when it has more than 60.
std::string clip(std::string_view text);

// YYYY-MM-DDTHH:MM:SSZ and the same with three fraction digits are read
// directly (years from 1970, real month lengths); anything else is read as
// an RFC 3339 date-time with or without fractional seconds.
std::optional<Date> parseTimestamp(std::string_view text);

}  // namespace Kestrel::SessionDiscovery
